// "ORVA.Core.Network.DHCPServer.History" 1: the configuration changes that
// the module recorded (history_recording.h), newest first, read only.
//
// "list" (every member optional; "limit" 1 to 200, default 50; "api" one
// row's API name; "ifname" the interface a change named):
//   {"offset": 0, "limit": 20, "ifname": "eth0"} ->
//   {"available": true, "note": "", "total": 12, "offset": 0, "limit": 20,
//    "changeList": [{"id": 12, "time": 1798003600, "caller": "admin",
//      "api": "ORVA.Core.Network.DHCPServer", "version": 1, "method": "set", "ifname": "eth0",
//      "state": "done", "ok": true, "reverts": 0,
//      "summary": "set on eth0: dhcpd-eth0-eth00.conf modified",
//      "files": [{"path": "/etc/dhcpd/dhcpd-eth0-eth00.conf", "change": "modified"}]}, ...]}
//   "state": "done", "failed" (the reply was an error), "pending" (the call
//   runs) or "interrupted" (the call was killed; "ok" says whether its files
//   took effect). A history not written yet is an empty list with
//   "available" false and a "note".
//
// "get": {"id": 12} -> {"change": {<as in list>, "params": {...the request},
//   "reply": {"code": 0, "body": null}, "files": [{"path": "...", "change": "modified",
//   "before": "...", "after": "...", "diff": [" kept", "-removed", "+added"]}]}}
//   "before"/"after" are null for a file that did not exist before / after.
//   refused: 4302 {"desc": "id is not a change number"}, {"desc": "id not exist"}
#include "handlers.h"

#include "history/change_store.h"
#include "history/history_db.h"
#include "history_json.h"
#include "history_recording.h"
#include "request_params.h"
#include "util/log.h"

static constexpr const char* kLogUnit = "dhcp_change_history";

namespace {

constexpr int kMaxLimit = 200;
constexpr int kReadBusyMillis = 250;

struct History {
    orva::HistoryDb db;
    bool available = false;
    std::string note;
};

bool openHistory(History& h)
{
    const orva::HistoryOpen state = h.db.openForReading(orva::historyDatabaseFile(), kReadBusyMillis,
                                                        orva::kChangeTable);
    h.available = state == orva::HistoryOpen::Ready;
    if (state == orva::HistoryOpen::Missing)
        h.note = "no configuration change has been recorded yet";
    else if (state == orva::HistoryOpen::Busy)
        h.note = "the change history is busy; try again in a moment";
    else if (state == orva::HistoryOpen::Failed)
        h.note = "the change history cannot be read: " + h.db.error();
    if (state == orva::HistoryOpen::Busy || state == orva::HistoryOpen::Failed)
        LOG_WARN("%s", h.note.c_str());
    return h.available;
}

orva::Outcome readQuery(const Json::Value& params, orva::ChangeQuery& query)
{
    int offset = 0;
    int limit = static_cast<int>(query.limit);
    if (orva::readInt(params, "offset", offset) == orva::MemberRead::WrongType || offset < 0)
        return orva::badRequest("offset must be 0 to 2147483647");
    if (orva::readInt(params, "limit", limit) == orva::MemberRead::WrongType || limit < 1 || limit > kMaxLimit)
        return orva::badRequest("limit must be 1 to " + std::to_string(kMaxLimit));
    if (orva::readString(params, "api", query.api) == orva::MemberRead::WrongType)
        return orva::badRequest("api is not a string");
    if (orva::readString(params, "ifname", query.ifname) == orva::MemberRead::WrongType)
        return orva::badRequest("ifname is not a string");
    query.offset = offset;
    query.limit = limit;
    return std::nullopt;
}

orva::Reply serveList(const Json::Value& params)
{
    orva::ChangeQuery query;
    if (orva::Outcome refused = readQuery(params, query))
        return *refused;
    History h;
    orva::ChangePage page;
    if (openHistory(h) && !orva::listChanges(h.db, query, page, &h.note)) {
        h.available = false;
        h.note = "the change history cannot be read: " + h.note;
        LOG_WARN("%s", h.note.c_str());
    }
    Json::Value body(Json::objectValue);
    body["available"] = h.available;
    body["note"] = h.note;
    body["total"] = Json::Int64(page.total);
    body["offset"] = Json::Int64(query.offset);
    body["limit"] = Json::Int64(query.limit);
    Json::Value list(Json::arrayValue);
    for (const orva::ChangeEntry& entry : page.entries)
        list.append(orva::changeSummaryJson(entry));
    body["changeList"] = list;
    return body;
}

orva::Reply serveGet(const Json::Value& params)
{
    const Json::Value* id = orva::findMember(params, "id");
    if (id == nullptr || !id->isInt64() || id->isBool() || id->asInt64() < 1)
        return orva::badRequest("id is not a change number");
    History h;
    std::optional<orva::ChangeEntry> entry;
    if (openHistory(h))
        entry = orva::findChange(h.db, id->asInt64());
    if (!entry)
        return orva::badRequest("id not exist");
    Json::Value body(Json::objectValue);
    body["change"] = orva::changeDetailJson(*entry);
    return body;
}

} // namespace

void DHCPListChanges(ORVA::APIRequest* request, ORVA::APIResponse* response)
{
    orva::runGuarded(response, "internal error", [&] { return serveList(request->GetParam("", Json::Value())); });
}

void DHCPGetChange(ORVA::APIRequest* request, ORVA::APIResponse* response)
{
    orva::runGuarded(response, "internal error", [&] { return serveGet(request->GetParam("", Json::Value())); });
}
