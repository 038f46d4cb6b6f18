// Reserved clients that hold no lease now: offline, as far as the server
// can tell.
#ifndef ORVA_LEASE_OFFLINE_CLIENTS_H
#define ORVA_LEASE_OFFLINE_CLIENTS_H

#include "conf/reservation_rules.h"
#include "lease_records.h"

#include <cstdint>
#include <vector>

namespace orva {

// The reservations, in their order, whose client (in any letter case) holds
// no lease that runs at now (an infinite one, or one that ends after now).
std::vector<Reservation> offlineReservations(const std::vector<Reservation>& reservations,
                                             const std::vector<LeaseRecord>& leases, int64_t now);

} // namespace orva

#endif
