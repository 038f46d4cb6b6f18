// The lease events in the history database: their table, recording one,
// and keeping the table bounded.
//
//   lease_event (id INTEGER PRIMARY KEY, time, event, ip, client, client_id,
//                hostname, ifname, expiry)
//   indexes: (ip, time), (client, time), (client_id, time) where there is
//            one, (time)
//
// The history is bounded both in time and in size: events older than 90
// days go, and beyond 250,000 events the oldest go. The age answers the
// questions people ask of it ("who had this address last week", an
// incident of last month) and keeps no more about the LAN's machines than
// that; 500 clients on day-long leases (a grant or renewal every 12 hours)
// make about 90,000 events in 90 days, well inside the count. The count
// bounds the file (about 20 MiB per 100,000 events, so some 50 MiB, see
// bench/README.md) whatever the LAN does, where a busy or hostile LAN (a
// client that changes its MAC address at every request, short leases
// renewed every few minutes) would otherwise fill the appliance's disk
// within the 90 days. The pruning runs every 500th event and deletes at
// most 10,000 rows a pass, so that no single run of the lease script takes
// long: a backlog (after the clock jumped, or a lower bound) goes away over
// a few passes.
#ifndef ORVA_HISTORY_LEASE_EVENT_STORE_H
#define ORVA_HISTORY_LEASE_EVENT_STORE_H

#include "history_db.h"
#include "lease_event.h"

#include <cstdint>
#include <string>

namespace orva {

// The table, its indexes and its line in history_schema, for openForWriting.
extern const char* const kLeaseEventSchema;
constexpr const char* kLeaseEventTable = "lease_event";

struct LeaseRetention {
    int64_t maxAgeSeconds = 90 * 86400;
    int64_t maxEvents = 250000;
    int64_t pruneEvery = 500;   // events between two pruning passes
    int64_t pruneBatch = 10000; // the most rows one pass deletes, per bound
};

// Inserts the event, then, on every pruneEvery-th event, prunes what the
// bounds leave out as of now (in a transaction of its own: the event is
// kept even when the pruning cannot run). False with *error when the event
// was not recorded.
bool recordLeaseEvent(HistoryDb& db, const LeaseEvent& event, const LeaseRetention& retention, int64_t now,
                      std::string* error);

// One pruning pass: rows older than the age bound, then the oldest rows
// beyond the count bound, each at most pruneBatch. The rows deleted, or -1
// (with *error) when it failed.
int64_t pruneLeaseEvents(HistoryDb& db, const LeaseRetention& retention, int64_t now, std::string* error);

} // namespace orva

#endif
