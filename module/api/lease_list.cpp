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
#include "handlers.h"

#include "lease/lease_list.h"
#include "pxe_config.h"
#include "request_params.h"

#include <string>

namespace {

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

// An optional string member; false (refused) when it is of another type.
bool optionalString(const Json::Value& params, const char* key, ORVA::APIResponse* response, std::string& out)
{
    if (orva::readString(params, key, out) != orva::MemberRead::WrongType)
        return true;
    return orva::refuseRequest(response, std::string(key) + " is not a string");
}

bool optionalCount(const Json::Value& params, const char* key, int least, int most, ORVA::APIResponse* response,
                   size_t& out)
{
    int value = 0;
    switch (orva::readInt(params, key, value)) {
    case orva::MemberRead::Absent:
        return true;
    case orva::MemberRead::WrongType:
        return orva::refuseRequest(response, std::string(key) + " is not an integer");
    case orva::MemberRead::Read:
        break;
    }
    if (value < least || value > most)
        return orva::refuseRequest(response, std::string(key) + " must be " + std::to_string(least) + " to " +
                                                 std::to_string(most));
    out = static_cast<size_t>(value);
    return true;
}

bool readQuery(const Json::Value& params, ORVA::APIResponse* response, orva::LeaseQuery& query)
{
    std::string order = "asc";
    if (!optionalString(params, "ifname", response, query.ifname) ||
        !optionalString(params, "search", response, query.search) ||
        !optionalString(params, "sort", response, query.sort) || !optionalString(params, "order", response, order))
        return false;
    if (!orva::isLeaseSortKey(query.sort))
        return orva::refuseRequest(response, "sort must be one of ifname, ip, client, hostname, expires, "
                                             "remaining, leasetime, reserved, state");
    if (order != "asc" && order != "desc")
        return orva::refuseRequest(response, "order must be asc or desc");
    query.descending = order == "desc";
    return optionalCount(params, "offset", 0, 0x7fffffff, response, query.offset) &&
           optionalCount(params, "limit", 1, static_cast<int>(orva::kLeaseListMaxLimit), response, query.limit);
}

Json::Value leaseEntry(const orva::LeaseListEntry& e)
{
    Json::Value entry(Json::objectValue);
    entry[kIfname] = e.lease.ifname;
    entry[kIp] = e.lease.ip;
    entry[kClient] = e.lease.client;
    entry[kClientType] = e.lease.ipv4 ? "mac" : "clid";
    entry[kHostname] = e.lease.hostname;
    entry[kExpires] = Json::Int64(e.lease.expiry);
    entry[kRemaining] = Json::Int64(e.remaining);
    entry[kLeasetime] = e.leaseTime;
    entry[kReserved] = e.reserved;
    entry[kReservedIp] = e.reservedIp;
    entry[kState] = e.expired ? "expired" : "active";
    return entry;
}

void serveLeaseList(ORVA::APIRequest* request, ORVA::APIResponse* response)
{
    orva::LeaseQuery query;
    if (!readQuery(request->GetParam("", Json::Value()), response, query))
        return;
    orva::LeasePage page;
    int64_t now = 0;
    const char* failure = nullptr;
    if (!orva::currentLeasePage(orva::platformInterfaceNames(), query, page, now, &failure)) {
        orva::replyError(response, orva::kCodeOperationFailed, failure);
        return;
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
    response->SetSuccess(std::move(body));
}

} // namespace

void DHCPListLeases(ORVA::APIRequest* request, ORVA::APIResponse* response)
{
    orva::runGuarded(response, "internal error", [&] { serveLeaseList(request, response); });
}
