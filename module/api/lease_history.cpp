// "ORVA.Core.Network.DHCPServer.LeaseHistory" 1: the lease events that the
// lease recorder keeps in /var/lib/dhcpd/history.db, read only. A history
// that is missing, busy or unreadable is no failure of the call: the reply
// is an empty history with "available" false and a "note" that says why,
// so that a page shows its other parts as ever.
//
// "list", the events newest first (every member optional; "address" an IPv4
// or IPv6 address, "client" a MAC address, DUID or client id, matched in
// any letter case against the client and its client id; "from", "to" Unix
// times, both included; "limit" 1 to 1000, default 100):
//   {"address": "10.213.0.137", "from": 1798000000, "to": 1798086400, "limit": 50} ->
//   {"available": true, "note": "", "total": 2, "offset": 0, "limit": 50,
//    "historyList": [{"time": 1798003600, "event": "released", "ip": "10.213.0.137",
//                     "client": "02:13:00:00:00:10", "clientId": "01:02:13:00:00:00:10",
//                     "hostname": "laptop", "ifname": "eth0", "expiry": 1798005400}, ...]}
//   refused: 4302 {"desc": "from is after to"}
//
// "lastseen", each client's last grant, renewal or release (an expiry is no
// contact), in the order asked; "time" 0 and "seen" false for a client never
// seen:
//   {"clients": ["02:13:00:00:00:10"]} ->
//   {"available": true, "note": "", "lastSeen": [{"client": "02:13:00:00:00:10", "seen": true,
//    "time": 1798003600, "event": "renewed", "ip": "10.213.0.137", "hostname": "laptop", "ifname": "eth0"}]}
//
// "offline", the reserved clients that hold no running lease, with when they
// were last seen:
//   {} -> {"available": true, "note": "", "offlineList": [{"client": "02:13:00:00:00:20",
//          "ip": "10.213.0.50", "hostname": "printer", "seen": false, "lastSeen": 0, "lastIp": ""}]}
#include "handlers.h"

#include "history/history_db.h"
#include "history/lease_event_store.h"
#include "history/lease_history_query.h"
#include "lease/lease_clock.h"
#include "lease/lease_records.h"
#include "lease/offline_clients.h"
#include "request_params.h"
#include "util/file_io.h"
#include "util/log.h"

#include <arpa/inet.h>

#include <cctype>
#include <string>
#include <vector>

static constexpr const char* kLogUnit = "dhcp_lease_history";

namespace {

constexpr size_t kMaxLimit = 1000;
constexpr size_t kMaxClients = 1000;
constexpr size_t kMaxClientText = 1024;
// The recorder commits in well under a millisecond; a reader waits little.
constexpr int kReadBusyMillis = 250;

// The history opened for reading, and what a reply says about it.
struct History {
    orva::HistoryDb db;
    bool available = false;
    std::string note;
};

std::string noteOf(orva::HistoryOpen state, const std::string& error)
{
    switch (state) {
    case orva::HistoryOpen::Ready:
        return "";
    case orva::HistoryOpen::Missing:
        return "no lease event has been recorded yet";
    case orva::HistoryOpen::Busy:
        return "the lease history is busy; try again in a moment";
    case orva::HistoryOpen::Failed:
        break;
    }
    return "the lease history cannot be read: " + error;
}

// Sets available and note from how a step went; logs what is no plain
// absence.
bool took(History& h, orva::HistoryOpen state)
{
    h.available = state == orva::HistoryOpen::Ready;
    h.note = noteOf(state, h.db.error());
    if (state == orva::HistoryOpen::Busy || state == orva::HistoryOpen::Failed)
        LOG_WARN("%s", h.note.c_str());
    return h.available;
}

bool openHistory(History& h)
{
    const std::string path = orva::resolvePath(orva::kHistoryDatabasePath);
    return took(h, h.db.openForReading(path, kReadBusyMillis, orva::kLeaseEventTable));
}

Json::Value historyBody(const History& h)
{
    Json::Value body(Json::objectValue);
    body["available"] = h.available;
    body["note"] = h.note;
    return body;
}

std::string lowered(std::string text)
{
    for (char& c : text)
        c = static_cast<char>(tolower(static_cast<unsigned char>(c)));
    return text;
}

// The address as dnsmasq writes it (inet_ntop's form), or "".
std::string canonicalAddress(const std::string& text)
{
    unsigned char bytes[16];
    char out[INET6_ADDRSTRLEN];
    for (int family : {AF_INET, AF_INET6}) {
        if (inet_pton(family, text.c_str(), bytes) == 1 && inet_ntop(family, bytes, out, sizeof out) != nullptr)
            return out;
    }
    return "";
}

bool isClientText(const std::string& text)
{
    return !text.empty() && text.size() <= kMaxClientText && !orva::hasLineBreak(text);
}

// A Unix time member: absent leaves out as it is.
orva::Outcome readTime(const Json::Value& params, const char* key, int64_t& out)
{
    const Json::Value* v = orva::findMember(params, key);
    if (v == nullptr)
        return std::nullopt;
    if (!v->isInt64() || v->isBool())
        return orva::badRequest(std::string(key) + " is not a Unix time in whole seconds");
    out = v->asInt64();
    return std::nullopt;
}

orva::Outcome readPage(const Json::Value& params, size_t& offset, size_t& limit)
{
    int o = 0;
    int l = static_cast<int>(limit);
    if (orva::readInt(params, "offset", o) == orva::MemberRead::WrongType || o < 0)
        return orva::badRequest("offset must be 0 to 2147483647");
    if (orva::readInt(params, "limit", l) == orva::MemberRead::WrongType || l < 1 || l > static_cast<int>(kMaxLimit))
        return orva::badRequest("limit must be 1 to " + std::to_string(kMaxLimit));
    offset = static_cast<size_t>(o);
    limit = static_cast<size_t>(l);
    return std::nullopt;
}

orva::Outcome readListQuery(const Json::Value& params, orva::LeaseHistoryQuery& query)
{
    std::string address;
    switch (orva::readString(params, "address", address)) {
    case orva::MemberRead::WrongType:
        return orva::badRequest("address is not a string");
    case orva::MemberRead::Read:
        if (!address.empty() && (query.ip = canonicalAddress(address)).empty())
            return orva::badRequest("address is not an IPv4 or IPv6 address");
        break;
    case orva::MemberRead::Absent:
        break;
    }
    std::string client;
    const orva::MemberRead clientRead = orva::readString(params, "client", client);
    if (clientRead == orva::MemberRead::WrongType || (!client.empty() && !isClientText(client)))
        return orva::badRequest("client is not a client text of at most 1024 bytes on one line");
    query.client = lowered(client);
    if (orva::Outcome refused = readTime(params, "from", query.from))
        return refused;
    if (orva::Outcome refused = readTime(params, "to", query.to))
        return refused;
    if (query.from > query.to)
        return orva::badRequest("from is after to");
    return readPage(params, query.offset, query.limit);
}

Json::Value eventEntry(const orva::LeaseEvent& e)
{
    Json::Value entry(Json::objectValue);
    entry["time"] = Json::Int64(e.time);
    entry["event"] = orva::leaseEventName(e.kind);
    entry["ip"] = e.ip;
    entry["client"] = e.client;
    entry["clientId"] = e.clientId;
    entry["hostname"] = e.hostname;
    entry["ifname"] = e.ifname;
    entry["expiry"] = Json::Int64(e.expiry);
    return entry;
}

orva::Reply serveList(const Json::Value& params)
{
    orva::LeaseHistoryQuery query;
    if (orva::Outcome refused = readListQuery(params, query))
        return *refused;
    History h;
    orva::LeaseHistoryPage page;
    if (openHistory(h))
        took(h, orva::listLeaseEvents(h.db, query, page));
    Json::Value list(Json::arrayValue);
    for (const orva::LeaseEvent& e : page.events)
        list.append(eventEntry(e));
    Json::Value body = historyBody(h);
    body["total"] = Json::Int64(h.available ? page.total : 0);
    body["offset"] = Json::Int64(query.offset);
    body["limit"] = Json::Int64(query.limit);
    body["historyList"] = h.available ? std::move(list) : Json::Value(Json::arrayValue);
    return body;
}

orva::Outcome readClients(const Json::Value& params, std::vector<std::string>& clients)
{
    const Json::Value* list = orva::findMember(params, "clients");
    if (list == nullptr || !list->isArray())
        return orva::badRequest("clients is not a list of clients");
    if (list->size() > kMaxClients)
        return orva::badRequest("clients holds more than " + std::to_string(kMaxClients) + " clients");
    for (const Json::Value& c : *list) {
        if (!c.isString() || !isClientText(c.asString()))
            return orva::badRequest("clients holds a value that is no client text of at most 1024 bytes on one line");
        clients.push_back(c.asString());
    }
    return std::nullopt;
}

// The last contacts of the clients (as asked; matched in lower case).
std::vector<orva::LastSeen> lastSeen(History& h, const std::vector<std::string>& clients)
{
    std::vector<std::string> keys;
    keys.reserve(clients.size());
    for (const std::string& c : clients)
        keys.push_back(lowered(c));
    std::vector<orva::LastSeen> seen;
    if (openHistory(h) && !took(h, orva::lastSeenOf(h.db, keys, seen)))
        seen.clear();
    seen.resize(clients.size());
    return seen;
}

orva::Reply serveLastSeen(const Json::Value& params)
{
    std::vector<std::string> clients;
    if (orva::Outcome refused = readClients(params, clients))
        return *refused;
    History h;
    const std::vector<orva::LastSeen> seen = lastSeen(h, clients);
    Json::Value list(Json::arrayValue);
    for (size_t i = 0; i < clients.size(); ++i) {
        const orva::LeaseEvent& e = seen[i].event;
        Json::Value entry(Json::objectValue);
        entry["client"] = clients[i];
        entry["seen"] = seen[i].seen;
        entry["time"] = Json::Int64(seen[i].seen ? e.time : 0);
        entry["event"] = seen[i].seen ? orva::leaseEventName(e.kind) : "";
        entry["ip"] = e.ip;
        entry["hostname"] = e.hostname;
        entry["ifname"] = e.ifname;
        list.append(std::move(entry));
    }
    Json::Value body = historyBody(h);
    body["lastSeen"] = std::move(list);
    return body;
}

orva::Reply serveOffline()
{
    const std::vector<orva::Reservation> offline =
        orva::offlineReservations(orva::storedReservations(), orva::storedLeaseRecords(), orva::leaseNow());
    std::vector<std::string> clients;
    clients.reserve(offline.size());
    for (const orva::Reservation& r : offline)
        clients.push_back(r.client);
    History h;
    const std::vector<orva::LastSeen> seen = lastSeen(h, clients);
    Json::Value list(Json::arrayValue);
    for (size_t i = 0; i < offline.size(); ++i) {
        Json::Value entry(Json::objectValue);
        entry["client"] = offline[i].client;
        entry["ip"] = offline[i].address;
        entry["hostname"] = offline[i].hostname;
        entry["seen"] = seen[i].seen;
        entry["lastSeen"] = Json::Int64(seen[i].seen ? seen[i].event.time : 0);
        entry["lastIp"] = seen[i].event.ip;
        list.append(std::move(entry));
    }
    Json::Value body = historyBody(h);
    body["offlineList"] = std::move(list);
    return body;
}

} // namespace

void DHCPListLeaseHistory(ORVA::APIRequest* request, ORVA::APIResponse* response)
{
    orva::runGuarded(response, "internal error", [&] { return serveList(request->GetParam("", Json::Value())); });
}

void DHCPLeaseLastSeen(ORVA::APIRequest* request, ORVA::APIResponse* response)
{
    orva::runGuarded(response, "internal error", [&] { return serveLastSeen(request->GetParam("", Json::Value())); });
}

void DHCPListOfflineClients(ORVA::APIRequest* /*request*/, ORVA::APIResponse* response)
{
    orva::runGuarded(response, "internal error", [] { return serveOffline(); });
}
