// What the last full refresh of the lease log found, kept in a small file
// beside the log, so that a client list on the same files can skip the
// refresh. Every `webapi call` is a process of its own, so the state lives
// in a file, not in memory.
//
// The state names the files by their content (a hash of each), not by
// their times and sizes: dnsmasq rewrites its lease file in place, and two
// rewrites in one tick of the file-time clock with the same length would
// look alike. It holds the refresh of those contents a no-op (nothing to
// update, nothing to remove, nothing that could not be worked out) until
// nextLimit, the earliest time at which a record that is not reserved
// reaches the end of its grace hour.
#ifndef ORVA_LEASE_LEASE_STATE_H
#define ORVA_LEASE_LEASE_STATE_H

#include <cstdint>
#include <string_view>

namespace orva {

struct LeaseRefreshState {
    uint64_t leasesHash = 0; // dnsmasq's lease file
    uint64_t logHash = 0;    // the lease log
    bool hostsUsed = false;  // whether any record asked for a reservation
    uint64_t hostsHash = 0;  // the static-host file, when it was used
    int64_t nextLimit = 0;
};

bool operator==(const LeaseRefreshState& a, const LeaseRefreshState& b);

uint64_t contentHash(std::string_view content);

// False when there is no state or it does not read as one.
bool readRefreshState(LeaseRefreshState& state);

// Replaces the state; a state that cannot be written is no error, the next
// call refreshes in full.
void writeRefreshState(const LeaseRefreshState& state);

} // namespace orva

#endif
