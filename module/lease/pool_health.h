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

struct PoolFigures {
    ConfiguredRange range;
    uint64_t size = 0;
    uint64_t leased = 0;    // addresses of active leases on the range's interface
    uint64_t reserved = 0;  // reserved addresses inside the range
    uint64_t free = 0;      // neither leased nor reserved
    double percentUsed = 0; // (size - free) / size, in percent to one decimal
};

// One entry per range, in the order given. An ended lease (in its grace
// hour) holds no address.
std::vector<PoolFigures> poolHealth(const std::vector<ConfiguredRange>& ranges,
                                    const std::vector<LeaseRecord>& leases,
                                    const std::vector<Reservation>& reservations, int64_t now);

// The figures of the interfaces' stored ranges from the lease log as it is
// now (brought up to date first) and the stored reservations. False with
// *failure when the log could not be brought up to date.
bool currentPoolHealth(const std::vector<std::string>& interfaces, std::vector<PoolFigures>& out,
                       const char** failure);

} // namespace orva

#endif
