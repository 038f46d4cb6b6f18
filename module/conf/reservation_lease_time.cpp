/*
 * Chooses a lease time in two passes over one list of configured ranges, first by network and then
 * by interface name, with a fixed value as the last resort.
 */
#include "reservation_lease_time.h"

#include "configured_ranges.h"
#include "dnsmasq_values.h"
#include "interfaces.h"
#include "static_hosts.h"

#include <vector>

namespace orva {

int newReservationLeaseSeconds(const Reservation& r, const std::string& ifname)
{
    uint32_t ip = 0;
    if (!r.byMac || !parseIPv4(r.address, ip))
        return kStaticHostLeaseSeconds;
    const std::vector<ConfiguredRange> ranges = configuredRanges(platformInterfaceNames());
    for (const ConfiguredRange& range : ranges) {
        uint32_t start = 0;
        if (!range.pxe && range.leaseSeconds > 0 && parseIPv4(range.startip, start) &&
            (start & range.mask) == (ip & range.mask))
            return range.leaseSeconds;
    }
    // An address outside every subnet (chosen by hand on the lease's
    // interface): that interface's lease time.
    for (const ConfiguredRange& range : ranges)
        if (!ifname.empty() && range.ifname == ifname && !range.pxe && range.leaseSeconds > 0)
            return range.leaseSeconds;
    return kStaticHostLeaseSeconds;
}

} // namespace orva
