// "ORVA.Core.Network.DHCPServer.History" 1 "revert": undoes one recorded
// change as a new change (recorded too, with "reverts" its id): every file
// it changed goes back to its content before it, all together, under the
// configuration lock, and the service restarts as after any set (a failed
// restart puts the files back).
//   {"id": 12} -> {"reverted": 12}
// Refused with 4300 and nothing written when a file moved on since the
// change (each file must be as the change left it):
//   {"desc": "/etc/dhcpd/wpad-eth0.conf changed since change 12; nothing was reverted"}
// and when the change is still running or changed no file; 4302 "id not
// exist" for an unknown change.
#include "handlers.h"

#include "backup_files.h"
#include "conf/config_lock.h"
#include "conf/network_restart.h"
#include "history/change_store.h"
#include "history_recording.h"
#include "request_params.h"

namespace {

constexpr int kReadBusyMillis = 2000;

std::optional<orva::ChangeEntry> recordedChange(int64_t id)
{
    orva::HistoryDb db;
    if (db.openForReading(orva::historyDatabaseFile(), kReadBusyMillis, orva::kChangeTable) !=
        orva::HistoryOpen::Ready)
        return std::nullopt;
    return orva::findChange(db, id);
}

// Why the file is not as the change left it; "" when it is.
std::string conflictOf(const orva::ChangedFile& file, const std::string& change)
{
    const std::optional<std::string> now = orva::readConfFile(file.path);
    if (now == file.after)
        return "";
    const char* what = !now ? " was deleted since " : !file.after ? " was created again since " : " changed since ";
    return file.path + what + change + "; nothing was reverted";
}

orva::Outcome revertChange(int64_t id)
{
    const orva::ConfigLock lock;
    if (!lock.held())
        return orva::configLockFailure();
    const std::optional<orva::ChangeEntry> entry = recordedChange(id);
    if (!entry)
        return orva::badRequest("id not exist");
    const std::string name = "change " + std::to_string(id);
    if (entry->state == "pending")
        return orva::operationFailed(name + " is still running; nothing was reverted");
    orva::ConfChange change;
    for (const orva::ChangedFile& file : entry->files) {
        if (orva::isDerivedConfPath(file.path))
            continue; // decided anew by the commit
        if (!orva::isModuleConfPath(file.path))
            return orva::operationFailed(name + " names a file that is not the module's: " + file.path +
                                         "; nothing was reverted");
        if (const std::string conflict = conflictOf(file, name); !conflict.empty())
            return orva::operationFailed(conflict);
        if (file.before)
            change.write(file.path, *file.before);
        else
            change.remove(file.path);
    }
    if (change.files().empty())
        return orva::operationFailed(name + " changed no file; there is nothing to revert");
    return orva::commitAndRestart(change, [](const std::string& path) {
        return orva::operationFailed("cannot write " + path + "; nothing was reverted");
    });
}

orva::Reply serveRevert(const Json::Value& params)
{
    const Json::Value* id = orva::findMember(params, "id");
    if (id == nullptr || !id->isInt64() || id->isBool() || id->asInt64() < 1)
        return orva::badRequest("id is not a change number");
    if (orva::Outcome failed = revertChange(id->asInt64()))
        return *failed;
    Json::Value body(Json::objectValue);
    body["reverted"] = id->asInt64();
    return body;
}

} // namespace

void DHCPRevertChange(ORVA::APIRequest* request, ORVA::APIResponse* response)
{
    orva::runGuarded(response, "internal error", [&] { return serveRevert(request->GetParam("", Json::Value())); });
}
