/*
 * Counts how full each range is and looks for an address outside the ranges that could be reserved
 * next. currentPoolSources has to fill a PoolSources first; currentPoolHealth takes leases,
 * reservations and time from it, so its figures rest on one snapshot. It counts through
 * poolHealth, gathers the addresses in use once for the whole call, and then walks the subnet of
 * each range for a suggestion. Address lists are brought into ascending order before use, because
 * counting and lookups are binary searches.
 */
#include "pool_health.h"

#include "conf/activation.h"
#include "conf/dnsmasq_values.h"
#include "conf/interface_addresses.h"
#include "conf/interfaces.h"
#include "lease_clock.h"

#include <algorithm>
#include <cmath>
#include <ctime>
#include <utility>

namespace orva {

namespace {

// The addresses sorted, each once. Gathered in address order (the lease
// view's), they need no sort.
void sortUnique(std::vector<uint32_t>& addresses)
{
    if (!std::is_sorted(addresses.begin(), addresses.end()))
        std::sort(addresses.begin(), addresses.end());
    // unique drops only equal neighbours, so it relies on the order made above.
    addresses.erase(std::unique(addresses.begin(), addresses.end()), addresses.end());
}

// Calls take(record) for each lease, in byAddress order when given.
template <typename Take>
void forEachLease(const std::vector<LeaseRecord>& leases, const std::vector<uint32_t>* byAddress, Take take)
{
    // An order of another length cannot name each lease once, so the leases are taken as they
    // stand. The callers' sortUnique makes the result the same, at the price of a sort.
    if (byAddress == nullptr || byAddress->size() != leases.size()) {
        for (const LeaseRecord& l : leases)
            take(l);
        return;
    }
    for (const uint32_t i : *byAddress)
        take(leases[i]);
}

} // namespace

std::vector<PoolFigures> poolHealth(const std::vector<ConfiguredRange>& ranges,
                                    const std::vector<LeaseRecord>& leases,
                                    const std::vector<Reservation>& reservations, int64_t now,
                                    const std::vector<uint32_t>* byAddress)
{
    std::vector<uint32_t> reservedAddresses;
    for (const Reservation& r : reservations) {
        uint32_t address = 0;
        // Only a reservation by MAC whose address parses as IPv4 takes a place in a range.
        if (r.byMac && parseIPv4(r.address, address))
            reservedAddresses.push_back(address);
    }
    sortUnique(reservedAddresses);
    std::vector<PoolFigures> out;
    std::vector<uint32_t> leased;
    for (const ConfiguredRange& range : ranges) {
        leased.clear();
        forEachLease(leases, byAddress, [&](const LeaseRecord& l) {
            const bool active = l.expiry == 0 || l.expiry > now;
            if (active && l.ipv4 && range.range.contains(l.address) && l.ifname == range.ifname)
                leased.push_back(l.address);
        });
        sortUnique(leased);
        // Both ends belong to the range: with .5, .10 and .20 reserved and a range of .10 to .20,
        // the bounds enclose two addresses.
        const auto firstReserved = std::lower_bound(reservedAddresses.begin(), reservedAddresses.end(),
                                                    range.range.first);
        const auto endReserved = std::upper_bound(firstReserved, reservedAddresses.end(), range.range.last);
        const uint64_t reserved = static_cast<uint64_t>(endReserved - firstReserved);
        // A reserved address that is leased counts as reserved only.
        uint64_t leasedOnly = 0;
        for (const uint32_t address : leased)
            leasedOnly += std::binary_search(firstReserved, endReserved, address) ? 0U : 1U;
        // The two counts share no address and both lie inside the range, so the unsigned
        // subtraction for free does not wrap.
        const uint64_t used = leasedOnly + reserved;
        PoolFigures f;
        f.range = range;
        f.size = range.range.size();
        f.leased = leasedOnly;
        f.reserved = reserved;
        f.free = f.size - used;
        // Rounding tenths of a percent leaves one decimal: 37 used of 254 gives 145.67, rounded to
        // 146, so 14.6.
        f.percentUsed = std::round(static_cast<double>(used) * 1000.0 / static_cast<double>(f.size)) / 10.0;
        out.push_back(f);
    }
    return out;
}

std::string suggestedReservation(const ConfiguredRange& range, const AddressUse& use)
{
    const Ipv4Range subnet = subnetOf(range.range.first, range.mask);
    std::vector<uint32_t> sortedCopy;
    const std::vector<uint32_t>* taken = &use.taken;
    // binary_search below needs ascending order, and use is const, so an unsorted list is sorted
    // in a copy.
    if (!std::is_sorted(use.taken.begin(), use.taken.end())) {
        sortedCopy = use.taken;
        std::sort(sortedCopy.begin(), sortedCopy.end());
        taken = &sortedCopy;
    }
    // Each step passes a range or a taken address, so the walk is short
    // whatever the subnet's size.
    uint64_t candidate = uint64_t{subnet.first} + 1;
    while (candidate < subnet.last) {
        const uint32_t address = static_cast<uint32_t>(candidate);
        bool moved = false;
        // address stays fixed while candidate moves. Where ranges overlap, the last one listed
        // that holds address decides, and its end plus one is still beyond address, so the walk
        // advances; the new candidate is then tested against all ranges again.
        for (const ConfiguredRange& r : use.ranges) {
            if (r.range.contains(address)) {
                candidate = uint64_t{r.range.last} + 1;
                moved = true;
            }
        }
        if (moved)
            continue;
        // With .1 taken and a range of .2 to .100, the walk goes .1, .2, .101 and returns .101 if
        // that is free.
        if (!std::binary_search(taken->begin(), taken->end(), address))
            return ipv4Text(address);
        ++candidate;
    }
    return std::string();
}

namespace {

// ranges: those of interfaces.
AddressUse addressUse(const std::vector<std::string>& interfaces, std::vector<ConfiguredRange> ranges,
                      const PoolSources& sources)
{
    AddressUse use;
    use.ranges = std::move(ranges);
    // The leased addresses in the view's address order; the few others
    // sorted apart and merged in.
    forEachLease(sources.leases->records, &sources.leases->byIp, [&](const LeaseRecord& l) {
        // Expiry is not looked at here, unlike in poolHealth: the address of an ended lease still
        // in the log is not suggested.
        if (l.ipv4)
            use.taken.push_back(l.address);
    });
    sortUnique(use.taken);
    std::vector<uint32_t> others;
    uint32_t address = 0;
    for (const Reservation& r : *sources.reservations.list)
        if (r.byMac && parseIPv4(r.address, address))
            others.push_back(address);
    for (const ConfiguredRange& r : use.ranges)
        for (const std::string* host : {&r.gateway, &r.pdns, &r.sdns})
            if (parseIPv4(*host, address))
                others.push_back(address);
    for (const std::string& ifname : interfaces)
        for (const InterfaceAddress& a : interfaceAddresses(ifname))
            if (a.ipv4)
                others.push_back(a.address);
    sortUnique(others);
    // The size is read before the insert, as it marks where the second sorted run begins for the
    // merge.
    const size_t leased = use.taken.size();
    use.taken.insert(use.taken.end(), others.begin(), others.end());
    std::inplace_merge(use.taken.begin(), use.taken.begin() + static_cast<std::ptrdiff_t>(leased), use.taken.end());
    // An address can be both leased and reserved, so the merged list may hold it twice.
    use.taken.erase(std::unique(use.taken.begin(), use.taken.end()), use.taken.end());
    return use;
}

} // namespace

bool currentPoolSources(PoolSources& out, const char** failure)
{
    // On failure the reservations and the time in out stay as they were.
    if (!refreshedLeaseView(out.leases, failure))
        return false;
    out.reservations = keptReservations();
    out.now = leaseNow();
    return true;
}

std::vector<PoolFigures> currentPoolHealth(const std::vector<std::string>& interfaces,
                                           const std::vector<std::string>& platformInterfaces,
                                           const PoolSources& sources)
{
    const std::vector<LeaseRecord>& leases = sources.leases->records;
    const std::vector<Reservation>& reservations = *sources.reservations.list;
    std::vector<ConfiguredRange> ranges = configuredRanges(interfaces);
    // Each figure gets its own copy of its range, which is why ranges can be moved from further
    // down.
    std::vector<PoolFigures> out = poolHealth(ranges, leases, reservations, sources.now, &sources.leases->byIp);
    // Without a range there is nothing to suggest, and the platform's
    // interface addresses are the most of a call.
    if (out.empty())
        return out;
    const bool serviceOn = isDHCPGlobalEnable();
    // The ranges of all platform interfaces are needed, or a suggestion could fall into a range of
    // an interface that was not asked for. When both lists are equal, the ranges already read are
    // reused.
    const AddressUse use = addressUse(platformInterfaces,
                                      interfaces == platformInterfaces ? std::move(ranges)
                                                                       : configuredRanges(platformInterfaces),
                                      sources);
    for (PoolFigures& f : out) {
        f.served = serviceOn && f.range.enabled;
        f.suggestedIp = suggestedReservation(f.range, use);
    }
    return out;
}

} // namespace orva
