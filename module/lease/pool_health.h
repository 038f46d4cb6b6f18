// How full each configured range is: its size, the addresses leased and
// reserved inside it, and what is left.
#ifndef ORVA_LEASE_POOL_HEALTH_H
#define ORVA_LEASE_POOL_HEALTH_H

#include "conf/configured_ranges.h"
#include "conf/reservation_rules.h"
#include "kept_reservations.h"
#include "lease_records.h"
#include "lease_view.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace orva {

// leased + reserved + free = size: each address of the range is counted
// once, a reserved address that its client holds as reserved.
struct PoolFigures {
    ConfiguredRange range;
    uint64_t size = 0;
    uint64_t leased = 0;     // addresses of active leases on the range's interface that are not reserved
    uint64_t reserved = 0;   // reserved addresses inside the range
    uint64_t free = 0;       // neither leased nor reserved
    double percentUsed = 0;  // (size - free) / size, in percent to one decimal
    bool served = false;     // the range is switched on and so is the DHCP service
    std::string suggestedIp; // an address of the subnet to reserve (see suggestedReservation); "" for none
};

// What a caller needs to pick an address for a new reservation.
struct AddressUse {
    std::vector<ConfiguredRange> ranges; // every stored range, of every interface
    std::vector<uint32_t> taken;         // reserved, leased, gateways, DNS servers and the appliance's own addresses
                                         // (any order; sorted, it is not copied)
};

// The lowest address of range's subnet outside every stored range, other
// than its network and broadcast address and every taken one; "" when there
// is none. A reservation there is never handed to another client first.
std::string suggestedReservation(const ConfiguredRange& range, const AddressUse& use);

// One entry per range, in the order given. An ended lease (in its grace
// hour) holds no address. byAddress, when given: the leases' order by
// address (a lease view's byIp), so that no range's addresses need a sort.
std::vector<PoolFigures> poolHealth(const std::vector<ConfiguredRange>& ranges,
                                    const std::vector<LeaseRecord>& leases,
                                    const std::vector<Reservation>& reservations, int64_t now,
                                    const std::vector<uint32_t>* byAddress = nullptr);

// What the pool figures are made of: the lease log brought up to date, the
// stored reservations, the time. Both lists are the kept ones of a
// long-lived process while their files stay the same.
struct PoolSources {
    std::shared_ptr<const LeaseView> leases;
    KeptReservations reservations;
    int64_t now = 0;
};

// False with *failure when the log could not be brought up to date.
bool currentPoolSources(PoolSources& out, const char** failure);

// The figures of the interfaces' stored ranges, with whether each is
// served and an address to suggest for a reservation (outside the ranges of
// every platform interface).
std::vector<PoolFigures> currentPoolHealth(const std::vector<std::string>& interfaces,
                                           const std::vector<std::string>& platformInterfaces,
                                           const PoolSources& sources);

} // namespace orva

#endif
