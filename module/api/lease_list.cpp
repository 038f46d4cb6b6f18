// "ORVA.Core.Network.DHCPServer.Lease" 1 "list": the leases with their
// times, for a page that filters, sorts and pages them.
//
//   {"ifname": "eth0", "search": "laptop", "sort": "remaining", "order": "desc",
//    "offset": 0, "limit": 100} (all optional) ->
//   {"total": 57, "offset": 0, "limit": 100, "now": 1798000000,
//    "leaseList": [{"ifname": "eth0", "ip": "10.213.0.137", "client": "02:13:00:00:00:10",
//                   "clientType": "mac", "hostname": "laptop", "expires": 1798003600,
//                   "remaining": 3600, "leasetime": 3600, "reserved": false,
//                   "reservedIp": "", "state": "active"}]}
//   refused: 4302 {"desc": "limit must be 1 to 1000"}
//
// A caller that polls sends the "revision" of the page it shows as
// "ifNoneMatch" ("" when it has none); the reply then names the page's
// revision too, and is only {"notModified": true, "revision": "...",
// "now": 1798000004} while the page shows the same (the remaining seconds
// aside, which follow from "expires" and "now"). Without the member the
// reply is as above.
#include "handlers.h"

#include "lease/lease_list.h"
#include "conf/interfaces.h"
#include "request_params.h"
#include "request_reader.h"

#include <string>

namespace {

// JsonCpp keeps only the pointer of a StaticString key instead of copying the text for each row.
// That needs keys that outlive every value built with them, which string literals do.
const Json::StaticString kIfname("ifname");
const Json::StaticString kIp("ip");
const Json::StaticString kClient("client");
const Json::StaticString kClientType("clientType");
const Json::StaticString kHostname("hostname");
const Json::StaticString kExpires("expires");
const Json::StaticString kRemaining("remaining");
const Json::StaticString kLeasetime("leasetime");
const Json::StaticString kReserved("reserved");
const Json::StaticString kReservedIp("reservedIp");
const Json::StaticString kState("state");

// The members as a record; order is checked once read.
struct ListParams {
    orva::LeaseQuery query;
    std::string order = "asc";
    std::string ifNoneMatch;
    int offset = 0;
    int limit = static_cast<int>(orva::kLeaseListDefaultLimit);
};

bool isSortKey(const std::string& key)
{
    return orva::isLeaseSortKey(key);
}

bool isOrder(const std::string& order)
{
    return order == "asc" || order == "desc";
}

// A rule's member pointer belongs to one record type, so the members of LeaseQuery and those of
// ListParams need a table each.
const orva::MemberRule<orva::LeaseQuery> kQueryMembers[] = {
    {"ifname", &orva::LeaseQuery::ifname, orva::Presence::Optional, {""}, {"ifname is not a string"}},
    {"search", &orva::LeaseQuery::search, orva::Presence::Optional, {""}, {"search is not a string"}},
    {"sort",
     &orva::LeaseQuery::sort,
     orva::Presence::Optional,
     {""},
     {"sort is not a string"},
     isSortKey,
     {"sort must be one of ifname, ip, client, hostname, expires, remaining, leasetime, reserved, state"}},
};

const orva::MemberRule<ListParams> kPageMembers[] = {
    {"order",
     &ListParams::order,
     orva::Presence::Optional,
     {""},
     {"order is not a string"},
     isOrder,
     {"order must be asc or desc"}},
    {"offset", &ListParams::offset, orva::Presence::Optional, {""}, {"offset is not an integer"}},
    {"limit", &ListParams::limit, orva::Presence::Optional, {""}, {"limit is not an integer"}},
    {"ifNoneMatch", &ListParams::ifNoneMatch, orva::Presence::Optional, {""}, {"ifNoneMatch is not a string"}},
};

// The caller's revision, when it sent one.
struct Revision {
    bool asked = false;
    std::string held;
};

orva::Outcome readQuery(const Json::Value& params, orva::LeaseQuery& query, Revision& revision)
{
    ListParams read;
    if (orva::Outcome refused = orva::readMembers(params, kQueryMembers, read.query))
        return refused;
    if (orva::Outcome refused = orva::readMembers(params, kPageMembers, read))
        return refused;
    if (read.offset < 0)
        return orva::badRequest("offset must be 0 to 2147483647");
    if (read.limit < 1 || read.limit > static_cast<int>(orva::kLeaseListMaxLimit))
        return orva::badRequest("limit must be 1 to " + std::to_string(orva::kLeaseListMaxLimit));
    query = read.query;
    query.descending = read.order == "desc";
    query.offset = static_cast<size_t>(read.offset);
    query.limit = static_cast<size_t>(read.limit);
    revision.asked = params.isObject() && params.isMember("ifNoneMatch");
    revision.held = read.ifNoneMatch;
    return std::nullopt;
}

Json::Value leaseEntry(const orva::LeaseListEntry& e)
{
    Json::Value entry(Json::objectValue);
    entry[kIfname] = e.lease.ifname;
    entry[kIp] = e.lease.ip;
    entry[kClient] = e.lease.client;
    entry[kClientType] = e.lease.ipv4 ? "mac" : "clid";
    entry[kHostname] = e.lease.hostname;
    // The explicit 64-bit type settles which Json::Value constructor is taken and keeps times
    // after January 2038, which no longer fit a signed 32-bit number.
    entry[kExpires] = Json::Int64(e.lease.expiry);
    entry[kRemaining] = Json::Int64(e.remaining);
    entry[kLeasetime] = e.leaseTime;
    entry[kReserved] = e.reserved;
    entry[kReservedIp] = e.reservedIp;
    entry[kState] = e.expired ? "expired" : "active";
    return entry;
}

orva::Reply serveLeaseList(const Json::Value& params)
{
    orva::LeaseQuery query;
    Revision revision;
    if (orva::Outcome refused = readQuery(params, query, revision))
        return *refused;
    orva::LeasePage page;
    int64_t now = 0;
    const char* failure = nullptr;
    if (!orva::currentLeasePage(orva::platformInterfaceNames(), query, page, now, &failure))
        return orva::operationFailed(failure);
    const std::string current = revision.asked ? orva::leasePageRevision(page, query) : std::string();
    if (revision.asked && revision.held == current) {
        Json::Value same(Json::objectValue);
        same["notModified"] = true;
        same["revision"] = current;
        same["now"] = Json::Int64(now);
        return same;
    }
    Json::Value list(Json::arrayValue);
    for (const orva::LeaseListEntry& e : page.entries)
        list.append(leaseEntry(e));
    Json::Value body(Json::objectValue);
    body["total"] = Json::UInt64(page.total);
    body["offset"] = Json::UInt64(query.offset);
    body["limit"] = Json::UInt64(query.limit);
    body["now"] = Json::Int64(now);
    body["leaseList"] = std::move(list);
    if (revision.asked)
        body["revision"] = current;
    return body;
}

} // namespace

void DHCPListLeases(ORVA::APIRequest* request, ORVA::APIResponse* response)
{
    // GetParam runs inside the guarded call, so a failure while fetching the parameters is covered
    // as well.
    orva::runGuarded(response, "internal error",
                     [&] { return serveLeaseList(request->GetParam("", Json::Value())); });
}
