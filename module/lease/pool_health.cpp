/*
 * Counts the distinct leased and reserved addresses inside each configured range; one function
 * works purely on the data and time passed in, the other gathers the current inputs and hands them
 * to it.
 */
#include "pool_health.h"

#include "conf/dnsmasq_values.h"
#include "lease_clock.h"

#include <cmath>
#include <ctime>
#include <set>

namespace orva {

std::vector<PoolFigures> poolHealth(const std::vector<ConfiguredRange>& ranges,
                                    const std::vector<LeaseRecord>& leases,
                                    const std::vector<Reservation>& reservations, int64_t now)
{
    // Parsed once, ahead of the range loop; entries not keyed by MAC or without a parseable IPv4
    // address reserve nothing here.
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
            // Expiry 0 is active at any time; an expiry equal to now has already ended.
            const bool active = l.expiry == 0 || l.expiry > now;
            if (active && l.ipv4 && l.ifname == range.ifname && range.range.contains(l.address))
                leased.insert(l.address);
        }
        for (const uint32_t address : reservedAddresses) {
            if (range.range.contains(address))
                reserved.insert(address);
        }
        // An address both leased and reserved must count once: 10 leased and 5 reserved with 3
        // shared use 12, not 15.
        std::set<uint32_t> used = leased;
        used.insert(reserved.begin(), reserved.end());
        PoolFigures f;
        f.range = range;
        f.size = range.range.size();
        f.leased = leased.size();
        f.reserved = reserved.size();
        f.free = f.size - used.size();
        // Rounding tenths of a percent: 12 of 101 gives 118.8, then 119, then 11.9.
        f.percentUsed = std::round(static_cast<double>(used.size()) * 1000.0 / static_cast<double>(f.size)) / 10.0;
        out.push_back(f);
    }
    return out;
}

bool currentPoolHealth(const std::vector<std::string>& interfaces, std::vector<PoolFigures>& out,
                       const char** failure)
{
    std::vector<LeaseRecord> leases;
    // On failure, out keeps its previous contents.
    if (!refreshedLeaseRecords(leases, failure))
        return false;
    out = poolHealth(configuredRanges(interfaces), leases, storedReservations(), leaseNow());
    return true;
}

} // namespace orva
