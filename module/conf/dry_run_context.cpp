/*
 * Gathers what is stored now and hands it to the checks, which work only on the values passed to
 * them. Each function first settles which stored ranges the request has to be compared with, since
 * the checks take the list as given. For reservations it adds the lease log and appends the IPv6
 * warnings.
 */
#include "dry_run.h"

#include "ipv6_warnings.h"

namespace orva {

std::vector<Problem> settingsWarnings(const std::string& ifname, const std::vector<ProposedRange>& proposed,
                                      const std::vector<std::string>& interfaces)
{
    std::vector<ConfiguredRange> kept;
    for (const ConfiguredRange& r : configuredRanges(interfaces)) {
        // The request's ranges stand in for this interface's ordinary ones; if those stayed in, an
        // unchanged range would be reported as overlapping its own stored copy.
        if (r.ifname != ifname || r.pxe)
            kept.push_back(r);
    }
    return rangeWarnings(proposed, kept, interfaceAddresses(ifname));
}

std::vector<Problem> pxeWarnings(const ProposedRange& proposed, const std::vector<std::string>& interfaces)
{
    std::vector<ConfiguredRange> ordinary;
    for (const ConfiguredRange& r : configuredRanges(interfaces)) {
        if (!r.pxe)
            ordinary.push_back(r);
    }
    return rangeWarnings({proposed}, ordinary, interfaceAddresses(proposed.ifname));
}

std::vector<Problem> reservationListWarnings(const std::vector<Reservation>& list,
                                             const std::vector<std::string>& entries,
                                             const std::vector<std::string>& interfaces)
{
    std::vector<InterfaceAddress> appliance;
    for (const std::string& ifname : interfaces) {
        const std::vector<InterfaceAddress> own = interfaceAddresses(ifname);
        appliance.insert(appliance.end(), own.begin(), own.end());
    }
    std::vector<Problem> out = reservationWarnings(list, entries, configuredRanges(interfaces), appliance,
                                                   storedLeaseRecords());
    // Appended after the other warnings, so the result is not ordered by list entry.
    const std::vector<Problem> ipv6 = ipv6ReservationWarnings(list, entries, interfaces);
    out.insert(out.end(), ipv6.begin(), ipv6.end());
    return out;
}

} // namespace orva
