// Questions asked of the lease events: the events of an address or a
// client in a time range, newest first, and when clients were last seen.
#ifndef ORVA_HISTORY_LEASE_HISTORY_QUERY_H
#define ORVA_HISTORY_LEASE_HISTORY_QUERY_H

#include "history_db.h"
#include "lease_event.h"

#include <cstddef>
#include <cstdint>
#include <limits>
#include <string>
#include <vector>

namespace orva {

struct LeaseHistoryQuery {
    std::string ip;     // "": any address; else as dnsmasq writes it (inet_ntop's form)
    std::string client; // "": any client; else lower case, matched against the client and its client id
    int64_t from = std::numeric_limits<int64_t>::min(); // event times from .. to, both included
    int64_t to = std::numeric_limits<int64_t>::max();
    size_t offset = 0;
    size_t limit = 100;
};

struct LeaseHistoryPage {
    int64_t total = 0; // events that match, before paging
    std::vector<LeaseEvent> events;
};

// The matching events, newest first (the one recorded last first within a
// second). Ready, or Busy or Failed (with db.error()).
HistoryOpen listLeaseEvents(HistoryDb& db, const LeaseHistoryQuery& query, LeaseHistoryPage& page);

struct LastSeen {
    bool seen = false;
    LeaseEvent event; // the client's last grant, renewal or release
};

// For each client (lower case), its last contact with the server: the
// latest grant, renewal or release by its client or its client id. An
// expiry is no contact: the client was last seen before it.
HistoryOpen lastSeenOf(HistoryDb& db, const std::vector<std::string>& clients, std::vector<LastSeen>& out);

} // namespace orva

#endif
