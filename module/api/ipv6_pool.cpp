/*
 * Turns the DHCPv6 pools worked out from leases, reservations and the current time into JSON
 * entries, added after whatever the caller's list already holds.
 */
#include "ipv6_pool.h"

#include "conf/ipv6_pool.h"

#include <utility>

namespace orva {

void appendIpv6PoolEntries(const std::vector<std::string>& interfaces, const PoolSources& sources, Json::Value& list)
{
    // sources.leases and sources.reservations.list must both point to data, since they are
    // dereferenced here even when interfaces is empty.
    for (const Ipv6Pool& p :
         ipv6Pools(interfaces, sources.leases->records, *sources.reservations.list, sources.now)) {
        Json::Value entry(Json::objectValue);
        entry["ifname"] = p.ifname;
        entry["subnet"] = p.prefix;
        entry["kind"] = "dhcpv6";
        entry["index"] = p.index;
        entry["enabled"] = true;
        entry["startip"] = p.startip;
        entry["endip"] = p.endip;
        // The counts stay 64 bits wide up to the JSON value, because an IPv6 range can hold more
        // than 4294967295 addresses.
        const std::pair<const char*, uint64_t> figures[] = {{"size", p.size},
                                                            {"leased", p.leased},
                                                            {"reserved", p.reserved},
                                                            {"free", p.free}};
        for (const auto& [key, figure] : figures)
            entry[key] = Json::UInt64(figure);
        entry["percentUsed"] = p.percentUsed;
        entry["served"] = p.served;
        entry["suggestedIp"] = "";
        list.append(entry);
    }
}

} // namespace orva
