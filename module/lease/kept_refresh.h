// What a long-lived process (webapi serve) keeps of its last refresh of the
// lease log, and the update after dnsmasq changed its file worked from it:
// only the lines of dnsmasq's file that changed are read, joined to the
// kept records through an address index, and their expiries patched into
// the log's text. A process per call (webapi call) keeps nothing and
// refreshes in full.
//
// What is kept holds only for the log's content that the refresh left (by
// its hash): another writer's change (the lease-log writer appends, a
// release or reservation edits the log) and anything the update does not
// follow in this way (a record cut to its longest, an address named by two
// of dnsmasq's lines, a reservation check that fails, an ended lease in a
// log with unreadable lines) send the refresh the full way,
// which keeps its result again. Callers hold the lease-log lock, which also
// keeps the threads of one process apart.
#ifndef ORVA_LEASE_KEPT_REFRESH_H
#define ORVA_LEASE_KEPT_REFRESH_H

#include "lease_line.h"
#include "lease_log.h"
#include "lease_state.h"

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace orva {

struct ReservationIndex;

// The state of the kept refresh when one is kept for this log (the same
// file as then), or nullptr.
const LeaseRefreshState* keptRefreshState();

// Keeps a full refresh's result: dnsmasq's file (taken) and what the update
// saw of it, the log's text as written and its records (removed ones left out),
// and the state written for them. Keeps nothing when the update's way
// cannot follow them (see above).
void keepRefresh(std::string&& leaseFile, const LeaseFileJoin& join, std::string_view log,
                 const std::vector<LeaseLine>& records, const std::vector<bool>& removed,
                 const LeaseRefreshState& state);

// The refresh of the kept refresh's log (which the caller found unchanged,
// with the static-host file, and a clock that answered) to
// dnsmasq's file as it is now (which the kept refresh takes, leaving the
// caller another text): the update of the changed lines' expiries, then
// the expiry pass, which removes the records whose grace hour ended and
// are not reserved (asked of reservations). log becomes the text as the
// call leaves it, *records (if asked for) its records; changed tells
// whether the text changed, nextLimit and the hosts members are the
// state's. The warnings for dnsmasq's damaged lines are logged as the
// update logs them; the pass has nothing to log. False, with the kept
// refresh forgotten and log as it was, when the change is not one it
// follows.
struct KeptUpdate {
    bool changed = false;
    bool renewed = false;     // the update changed the text (not only the pass)
    std::string firstExpired; // the stripped text of the first record that went, as the pass quotes it
    int64_t nextLimit = 0;
    bool hostsUsed = false;
    uint64_t hostsHash = 0;
    size_t unreadable = 0; // the log's unreadable lines, as LeaseTable counts them
    size_t firstUnreadableLine = 0;
};
bool updateFromKept(std::string& leaseFile, std::string& log, int64_t now, ReservationIndex& reservations,
                    std::vector<LeaseLine>* records, KeptUpdate& update);

// The state written after updateFromKept.
void keptRefreshWritten(const LeaseRefreshState& state);

void forgetRefresh();

// How many updates this process worked from a kept refresh, for the tests
// and the benchmarks to tell which way a refresh went.
uint64_t keptUpdateCount();

} // namespace orva

#endif
