// The stored reservations, read again only when the static-host file's
// content changed, for the calls that a page makes every few seconds.
#ifndef ORVA_LEASE_KEPT_RESERVATIONS_H
#define ORVA_LEASE_KEPT_RESERVATIONS_H

#include "conf/reservation_rules.h"

#include <cstdint>
#include <memory>
#include <vector>

namespace orva {

struct KeptReservations {
    std::shared_ptr<const std::vector<Reservation>> list;
    uint64_t key = 0; // the file's content hash; 0 when it is missing or unreadable
};

// storedReservations(), or the list read from the same content before.
KeptReservations keptReservations();

} // namespace orva

#endif
