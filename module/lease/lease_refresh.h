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

// The log as a refresh leaves it, for a caller that keeps what it read of
// an earlier one: when the log's content hashes to *knownHash (nullptr:
// the caller holds none), text is left empty and same is set, and the
// log's lines are not read at all.
struct RefreshedLog {
    std::string text;
    uint64_t hash = 0; // of the log as the call leaves it
    bool same = false;
};
RefreshFailure refreshLeaseLogSince(const char* logUnit, const uint64_t* knownHash, RefreshedLog& out);

} // namespace orva

#endif
