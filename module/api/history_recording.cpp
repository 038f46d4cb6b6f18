#include "history_recording.h"

#include "conf/conf_change.h"
#include "conf/network_restart.h"
#include "history/change_store.h"
#include "history/history_db.h"
#include "orva_webapi_caller.h"
#include "util/file_io.h"
#include "util/log.h"

#include <cerrno>
#include <csignal>
#include <ctime>
#include <map>
#include <unistd.h>

static constexpr const char* kLogUnit = "dhcp_change_history";

namespace orva {

namespace {

// A writer waits this long for the lease recorder's short transactions.
constexpr int kWriteBusyMillis = 2000;
// The request as recorded; a larger one (a restore's document) is shortened:
// its files are recorded whole anyway.
constexpr size_t kMaxParamsText = 16384;

std::string jsonText(const Json::Value& value)
{
    Json::StreamWriterBuilder builder;
    builder["indentation"] = "";
    return Json::writeString(builder, value);
}

std::string replyText(const ORVA::APIResponse& response)
{
    Json::Value reply(Json::objectValue);
    reply["code"] = response.IsError() ? response.GetErrorCode() : 0;
    reply["body"] = response.GetBody();
    return jsonText(reply);
}

bool processAlive(int64_t pid)
{
    return pid > 0 && (kill(static_cast<pid_t>(pid), 0) == 0 || errno == EPERM);
}

// Marks the pending entries whose call was killed: another process's that
// is gone, or this process's own earlier one (its calls run one at a time).
// Runs under the configuration lock, after the journal of a killed call was
// rolled forward, so the files tell whether the change took effect.
void closeInterrupted(HistoryDb& db, int64_t current)
{
    for (const ChangeEntry& entry : pendingChanges(db)) {
        if (entry.id == current || (entry.pid != getpid() && processAlive(entry.pid)))
            continue;
        bool applied = true;
        for (const ChangedFile& file : entry.files)
            applied = applied && readConfFile(file.path) == file.after;
        Json::Value reply(Json::objectValue);
        reply["interrupted"] = true;
        reply["applied"] = applied;
        std::string error;
        if (!finishChange(db, entry.id, "interrupted", jsonText(reply), &error))
            LOG_ERROR("Cannot mark change %lld as interrupted: %s", static_cast<long long>(entry.id), error.c_str());
        else
            LOG_WARN("Change %lld was interrupted; its files %s", static_cast<long long>(entry.id),
                     applied ? "took effect" : "did not all take effect");
    }
}

class CallRecorder : public ChangeWitness {
public:
    CallRecorder(const API_TABLE_ROW& row, const Json::Value& params)
    {
        entry_.time = static_cast<int64_t>(::time(nullptr));
        entry_.caller = ORVA::GetCallerName();
        entry_.api = row.api;
        entry_.version = row.version;
        entry_.method = row.method;
        const Json::Value ifname = params.isObject() ? params.get("ifname", Json::Value()) : Json::Value();
        entry_.ifname = ifname.isString() ? ifname.asString() : "";
        entry_.params = jsonText(params);
        if (entry_.params.size() > kMaxParamsText)
            entry_.params = R"({"shortened": true})";
        entry_.state = "pending";
        entry_.reply = "{}";
        entry_.pid = getpid();
        // A revert names the change it undoes.
        const Json::Value reverts = params.isObject() ? params.get("id", Json::Value()) : Json::Value();
        if (entry_.method == "revert" && reverts.isInt64() && !reverts.isBool())
            entry_.reverts = reverts.asInt64();
    }

    std::optional<std::string> committing(const ConfChange& previous, const ConfChange& change) override
    {
        // A refused commit changes no file: what the entry lists stays.
        const std::map<std::string, ChangedFile> kept = files_;
        for (const auto& [path, before] : previous.files()) {
            const auto planned = change.files().find(path);
            auto [at, fresh] = files_.try_emplace(path, ChangedFile{path, before, std::nullopt});
            at->second.after = planned != change.files().end() ? planned->second : std::nullopt;
            (void)fresh; // a file a second commit changes again keeps its first "before"
            if (at->second.after == at->second.before)
                files_.erase(at); // changed back within the call
        }
        std::string error;
        if (!open(&error) || !store(&error)) {
            files_ = kept;
            LOG_ERROR("The change history cannot be written, the change is refused: %s", error.c_str());
            return "the change history cannot be written (" + error + "); nothing was changed";
        }
        return std::nullopt;
    }

    void putBack(const ConfChange& previous, const ConfChange&) override
    {
        for (const auto& [path, before] : previous.files()) {
            const auto at = files_.find(path);
            if (at == files_.end())
                continue;
            at->second.after = before;
            if (at->second.after == at->second.before)
                files_.erase(at);
        }
        std::string error;
        if (!store(&error))
            LOG_ERROR("Cannot record that change %lld was put back: %s", static_cast<long long>(entry_.id),
                      error.c_str());
    }

    // The reply is known: the entry is done or failed. A call that changed
    // no file is recorded now, in one step.
    void finish(const ORVA::APIResponse& response)
    {
        entry_.state = response.IsError() ? "failed" : "done";
        entry_.reply = replyText(response);
        std::string error;
        bool ok = open(&error);
        if (ok && entry_.id == 0) {
            entry_.files = filesOf();
            entry_.id = insertChange(db_, entry_, &error);
            ok = entry_.id != 0;
        } else if (ok) {
            ok = finishChange(db_, entry_.id, entry_.state, entry_.reply, &error);
        }
        if (!ok) {
            LOG_ERROR("Cannot record the end of %s %s: %s", entry_.api.c_str(), entry_.method.c_str(), error.c_str());
            return;
        }
        if (pruneChanges(db_, ChangeRetention{}, &error) < 0)
            LOG_WARN("Cannot prune the change history: %s", error.c_str());
    }

private:
    bool open(std::string* error)
    {
        if (opened_)
            return true;
        const std::string file = historyDatabaseFile();
        if (file.empty()) {
            *error = "no place for the history database";
            return false;
        }
        if (db_.openForWriting(file, kWriteBusyMillis, kChangeSchema) != HistoryOpen::Ready) {
            *error = db_.error();
            return false;
        }
        opened_ = true;
        return true;
    }

    bool store(std::string* error)
    {
        if (entry_.id == 0) {
            closeInterrupted(db_, 0);
            entry_.files = filesOf();
            entry_.id = insertChange(db_, entry_, error);
            return entry_.id != 0;
        }
        return replaceChangeFiles(db_, entry_.id, filesOf(), error);
    }

    std::vector<ChangedFile> filesOf() const
    {
        std::vector<ChangedFile> files;
        for (const auto& [path, file] : files_)
            files.push_back(file);
        return files;
    }

    ChangeEntry entry_;
    std::map<std::string, ChangedFile> files_;
    HistoryDb db_;
    bool opened_ = false;
};

// The witness is this thread's for the handler's run only.
class WitnessScope {
public:
    explicit WitnessScope(ChangeWitness* witness) { setChangeWitness(witness); }
    ~WitnessScope() { setChangeWitness(nullptr); }
    WitnessScope(const WitnessScope&) = delete;
    WitnessScope& operator=(const WitnessScope&) = delete;
};

const API_TABLE_ROW* rowOf(APIHandler self)
{
    for (const API_TABLE_ROW* row = GetAPITable(); row->api != nullptr; ++row)
        if (row->handler == self)
            return row;
    return nullptr;
}

} // namespace

std::string historyDatabaseFile()
{
    return resolvePath(kHistoryDatabasePath);
}

void runRecorded(ORVA::APIRequest* request, ORVA::APIResponse* response, APIHandler handler, APIHandler self)
{
    const API_TABLE_ROW* row = rowOf(self);
    if (row == nullptr) {
        handler(request, response);
        return;
    }
    CallRecorder recorder(*row, request->GetParam("", Json::Value()));
    {
        const WitnessScope scope(&recorder);
        handler(request, response);
    }
    recorder.finish(*response);
}

} // namespace orva
