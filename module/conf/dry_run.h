// The checks of a dry run: every problem of a set request at once, each with
// the request member it is about. Errors are what the set would refuse (they
// come from the set's own readers); the warnings here are what the set
// accepts but what will not work as meant. Pure functions over typed values.
#ifndef ORVA_CONF_DRY_RUN_H
#define ORVA_CONF_DRY_RUN_H

#include "configured_ranges.h"
#include "interface_addresses.h"
#include "ipv4_range.h"
#include "lease/lease_records.h"
#include "reservation_rules.h"

#include <optional>
#include <string>
#include <vector>

namespace orva {

struct Problem {
    bool error = false; // else a warning
    std::string path;   // "subnetData[1].gateway"; "" for the request as a whole
    std::string desc;
    // The kind of problem, a stable word for callers to map to their own
    // words: "refused" (what the set refuses; desc is its text), "mac-bytes",
    // "range-overlap", "gateway-outside-subnet", ...
    std::string code;

    bool operator==(const Problem& o) const
    {
        return error == o.error && path == o.path && desc == o.desc && code == o.code;
    }
};

// A range that a request would store.
struct ProposedRange {
    std::string path; // of the entry: "subnetData[0]", or "" for the PXE request
    std::string ifname;
    Ipv4Range range;
    uint32_t mask = 0;
    bool pxe = false;
    std::optional<uint32_t> gateway; // when it reads as an address
};

// Ranges on no address of their interface, ranges that overlap one another
// or a stored range (only the stored ones that are switched on count),
// ranges that hold their subnet's network or broadcast address or one of the
// appliance's own addresses (ownAddresses: of the ranges' interface), and a
// gateway outside its range's subnet or equal to its network or broadcast
// address (every client would get a router it cannot reach).
std::vector<Problem> rangeWarnings(const std::vector<ProposedRange>& proposed,
                                   const std::vector<ConfiguredRange>& stored,
                                   const std::vector<InterfaceAddress>& ownAddresses);

// Reservations outside every subnet or inside a dynamic range (of the
// switched-on stored ranges), a client reserved twice in any letter case, an
// IPv6 address reserved twice (two IPv4 ones are an error of the set), the
// network, broadcast or an appliance address reserved, and an address
// reserved for one client while leased to another. entries are the paths of
// the list's elements ("reservationData[2]"), one per reservation.
std::vector<Problem> reservationWarnings(const std::vector<Reservation>& list,
                                         const std::vector<std::string>& entries,
                                         const std::vector<ConfiguredRange>& stored,
                                         const std::vector<InterfaceAddress>& applianceAddresses,
                                         const std::vector<LeaseRecord>& leases);

// The warnings above over what is stored now, for the set calls' dry runs.
// interfaces: the platform's interface list.

// A server-settings request for ifname: its ranges against those of the
// other interfaces and against ifname's PXE range, which the request keeps.
std::vector<Problem> settingsWarnings(const std::string& ifname, const std::vector<ProposedRange>& proposed,
                                      const std::vector<std::string>& interfaces);

// A PXE request: its range against every ordinary range (the PXE ranges of
// the other interfaces go off with the set).
std::vector<Problem> pxeWarnings(const ProposedRange& proposed, const std::vector<std::string>& interfaces);

// A reservation list against the stored ranges, the appliance's addresses on
// every interface and the lease log as it stands.
std::vector<Problem> reservationListWarnings(const std::vector<Reservation>& list,
                                             const std::vector<std::string>& entries,
                                             const std::vector<std::string>& interfaces);

} // namespace orva

#endif
