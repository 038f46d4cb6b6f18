// The lease log for one client list: under the lease-log lock, brought up to
// date with dnsmasq's lease file and pruned of the leases over for an hour,
// in one pass over its records and with at most one write; or, when the
// files are what the last refresh left and no lease has reached a limit
// since, taken as it is.
#ifndef ORVA_LEASE_LEASE_REFRESH_H
#define ORVA_LEASE_LEASE_REFRESH_H

#include "lease_line.h"

#include <cstdint>
#include <string>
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

enum class RefreshFailure { None, Lock, Update, Expiry };

// Logs as the update and the expiry pass do; a lock that cannot be taken is
// logged under logUnit.
RefreshFailure refreshClientLeases(const char* logUnit, ReservationIndex& reservations, ClientLeases& leases);

// The same refresh for a caller that reads the log its own way: the log's
// text as the call leaves it.
RefreshFailure refreshLeaseLog(const char* logUnit, std::string& log);

} // namespace orva

#endif
