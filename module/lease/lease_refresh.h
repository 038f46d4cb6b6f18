// The lease log for one client list: under the lease-log lock, brought up to
// date with dnsmasq's lease file and pruned of the leases over for an hour,
// in one pass over its records and with at most one write; or, when the
// files are what the last refresh left and no lease has reached a limit
// since, taken as it is.
#ifndef ORVA_LEASE_LEASE_REFRESH_H
#define ORVA_LEASE_LEASE_REFRESH_H

#include "lease_record.h"

#include <cstdint>
#include <vector>

namespace orva {

struct ReservationIndex;

// The log as the call leaves it: the table's lines less the removed ones.
// The records of the lines that stay hold their reservation answers when
// the refresh asked for them.
struct ClientLeases {
    LeaseTable table;
    std::vector<bool> removed; // per line; empty when none was removed
    int64_t now = 0;           // the time that the refresh and the listing go by
};

enum class RefreshFailure { None, Update, Expiry };

// Logs as the update and the expiry pass do; a lock that cannot be taken is
// logged under logUnit and fails as the update.
RefreshFailure refreshClientLeases(const char* logUnit, ReservationIndex& reservations, ClientLeases& leases);

} // namespace orva

#endif
