#include "pool_health.h"

#include "conf/activation.h"
#include "conf/dnsmasq_values.h"
#include "conf/interface_addresses.h"
#include "conf/interfaces.h"
#include "lease_clock.h"

#include <cmath>
#include <ctime>
#include <set>

namespace orva {

std::vector<PoolFigures> poolHealth(const std::vector<ConfiguredRange>& ranges,
                                    const std::vector<LeaseRecord>& leases,
                                    const std::vector<Reservation>& reservations, int64_t now)
{
    std::vector<uint32_t> reservedAddresses;
    for (const Reservation& r : reservations) {
        uint32_t address = 0;
        if (r.byMac && parseIPv4(r.address, address))
            reservedAddresses.push_back(address);
    }
    std::vector<PoolFigures> out;
    for (const ConfiguredRange& range : ranges) {
        std::set<uint32_t> leased;
        std::set<uint32_t> reserved;
        for (const LeaseRecord& l : leases) {
            const bool active = l.expiry == 0 || l.expiry > now;
            if (active && l.ipv4 && l.ifname == range.ifname && range.range.contains(l.address))
                leased.insert(l.address);
        }
        for (const uint32_t address : reservedAddresses) {
            if (range.range.contains(address))
                reserved.insert(address);
        }
        std::set<uint32_t> used = leased;
        used.insert(reserved.begin(), reserved.end());
        PoolFigures f;
        f.range = range;
        f.size = range.range.size();
        // A reserved address that is leased counts as reserved only.
        f.leased = used.size() - reserved.size();
        f.reserved = reserved.size();
        f.free = f.size - used.size();
        f.percentUsed = std::round(static_cast<double>(used.size()) * 1000.0 / static_cast<double>(f.size)) / 10.0;
        out.push_back(f);
    }
    return out;
}

std::string suggestedReservation(const ConfiguredRange& range, const AddressUse& use)
{
    const Ipv4Range subnet = subnetOf(range.range.first, range.mask);
    const std::set<uint32_t> taken(use.taken.begin(), use.taken.end());
    // Each step passes a range or a taken address, so the walk is short
    // whatever the subnet's size.
    uint64_t candidate = uint64_t{subnet.first} + 1;
    while (candidate < subnet.last) {
        const uint32_t address = static_cast<uint32_t>(candidate);
        bool moved = false;
        for (const ConfiguredRange& r : use.ranges) {
            if (r.range.contains(address)) {
                candidate = uint64_t{r.range.last} + 1;
                moved = true;
            }
        }
        if (moved)
            continue;
        if (taken.count(address) == 0)
            return ipv4Text(address);
        ++candidate;
    }
    return std::string();
}

namespace {

AddressUse addressUse(const std::vector<LeaseRecord>& leases, const std::vector<Reservation>& reservations)
{
    AddressUse use;
    const std::vector<std::string> interfaces = platformInterfaceNames();
    use.ranges = configuredRanges(interfaces);
    uint32_t address = 0;
    for (const Reservation& r : reservations)
        if (r.byMac && parseIPv4(r.address, address))
            use.taken.push_back(address);
    for (const LeaseRecord& l : leases)
        if (l.ipv4)
            use.taken.push_back(l.address);
    for (const ConfiguredRange& r : use.ranges)
        for (const std::string* host : {&r.gateway, &r.pdns, &r.sdns})
            if (parseIPv4(*host, address))
                use.taken.push_back(address);
    for (const std::string& ifname : interfaces)
        for (const InterfaceAddress& a : interfaceAddresses(ifname))
            if (a.ipv4)
                use.taken.push_back(a.address);
    return use;
}

} // namespace

bool currentPoolHealth(const std::vector<std::string>& interfaces, std::vector<PoolFigures>& out,
                       const char** failure)
{
    std::vector<LeaseRecord> leases;
    if (!refreshedLeaseRecords(leases, failure))
        return false;
    const std::vector<Reservation> reservations = storedReservations();
    out = poolHealth(configuredRanges(interfaces), leases, reservations, leaseNow());
    const bool serviceOn = isDHCPGlobalEnable();
    const AddressUse use = addressUse(leases, reservations);
    for (PoolFigures& f : out) {
        f.served = serviceOn && f.range.enabled;
        f.suggestedIp = suggestedReservation(f.range, use);
    }
    return true;
}

} // namespace orva
