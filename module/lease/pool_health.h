// How full each configured range is: its size, the addresses leased and
// reserved inside it, and what is left.
#ifndef ORVA_LEASE_POOL_HEALTH_H
#define ORVA_LEASE_POOL_HEALTH_H

#include "conf/configured_ranges.h"
#include "conf/reservation_rules.h"
#include "lease_records.h"

#include <cstdint>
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
};

// The lowest address of range's subnet outside every stored range, other
// than its network and broadcast address and every taken one; "" when there
// is none. A reservation there is never handed to another client first.
std::string suggestedReservation(const ConfiguredRange& range, const AddressUse& use);

// One entry per range, in the order given. An ended lease (in its grace
// hour) holds no address.
std::vector<PoolFigures> poolHealth(const std::vector<ConfiguredRange>& ranges,
                                    const std::vector<LeaseRecord>& leases,
                                    const std::vector<Reservation>& reservations, int64_t now);

// The figures of the interfaces' stored ranges from the lease log as it is
// now (brought up to date first) and the stored reservations, with whether
// each is served and an address to suggest for a reservation. False with
// *failure when the log could not be brought up to date.
bool currentPoolHealth(const std::vector<std::string>& interfaces, std::vector<PoolFigures>& out,
                       const char** failure);

} // namespace orva

#endif
