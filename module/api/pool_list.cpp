// "ORVA.Core.Network.DHCPServer.Pool" 1 "list": how full each range of each
// interface is (the PXE range included).
//
//   {"ifname": "eth0"} (optional; "" or absent: every interface) ->
//   {"poolList": [{"ifname": "eth0", "subnet": "10.213.0.0/24", "kind": "dhcp", "index": 0,
//                  "enabled": true, "served": true, "startip": "10.213.0.100", "endip": "10.213.0.150",
//                  "size": 51, "leased": 3, "reserved": 1, "free": 47, "percentUsed": 7.8,
//                  "suggestedIp": "10.213.0.2"}]}
//   leased + reserved + free = size; "served": switched on, and the DHCP
//   service too; "suggestedIp": an address of the subnet outside every range
//   that no one holds, to reserve ("" for none). The stateful IPv6 ranges
//   follow, kind "dhcpv6", one per prefix of their interface.
#include "handlers.h"

#include "ipv6_pool.h"
#include "lease/pool_health.h"
#include "conf/interfaces.h"
#include "request_params.h"

#include <algorithm>
#include <string>
#include <vector>

namespace {

Json::Value poolEntry(const orva::PoolFigures& f)
{
    Json::Value entry(Json::objectValue);
    entry["ifname"] = f.range.ifname;
    entry["subnet"] = f.range.subnetText();
    entry["kind"] = f.range.pxe ? "pxe" : "dhcp";
    entry["index"] = f.range.index;
    entry["enabled"] = f.range.enabled;
    entry["startip"] = f.range.startip;
    entry["endip"] = f.range.endip;
    entry["size"] = Json::UInt64(f.size);
    entry["leased"] = Json::UInt64(f.leased);
    entry["reserved"] = Json::UInt64(f.reserved);
    entry["free"] = Json::UInt64(f.free);
    entry["percentUsed"] = f.percentUsed;
    entry["served"] = f.served;
    entry["suggestedIp"] = f.suggestedIp;
    return entry;
}

orva::Reply servePoolList(const Json::Value& params)
{
    std::string ifname;
    if (orva::readString(params, "ifname", ifname) == orva::MemberRead::WrongType)
        return orva::badRequest("ifname is not a string");
    const std::vector<std::string> platformInterfaces = orva::platformInterfaceNames();
    std::vector<std::string> interfaces = platformInterfaces;
    if (!ifname.empty()) {
        if (std::find(interfaces.begin(), interfaces.end(), ifname) == interfaces.end())
            return orva::badRequest("ifname not exist");
        interfaces = {ifname};
    }
    orva::PoolSources sources;
    const char* failure = nullptr;
    if (!orva::currentPoolSources(sources, &failure))
        return orva::operationFailed(failure);
    Json::Value list(Json::arrayValue);
    for (const orva::PoolFigures& f : orva::currentPoolHealth(interfaces, platformInterfaces, sources))
        list.append(poolEntry(f));
    orva::appendIpv6PoolEntries(interfaces, sources, list);
    Json::Value body(Json::objectValue);
    body["poolList"] = std::move(list);
    return body;
}

} // namespace

void DHCPListPools(ORVA::APIRequest* request, ORVA::APIResponse* response)
{
    orva::runGuarded(response, "internal error", [&] { return servePoolList(request->GetParam("", Json::Value())); });
}
