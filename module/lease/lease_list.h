// The lease list: every lease with its times and reservation, filtered,
// sorted and cut to a page, worked out over typed values.
#ifndef ORVA_LEASE_LEASE_LIST_H
#define ORVA_LEASE_LEASE_LIST_H

#include "conf/configured_ranges.h"
#include "conf/reservation_rules.h"
#include "lease_records.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace orva {

constexpr size_t kLeaseListDefaultLimit = 100;
constexpr size_t kLeaseListMaxLimit = 1000;

struct LeaseQuery {
    std::string ifname; // "": every interface
    std::string search; // case-insensitive part of ip, client or host name
    std::string sort = "ip";
    bool descending = false;
    size_t offset = 0;
    size_t limit = kLeaseListDefaultLimit;
};

// ifname, ip, client, hostname, expires, remaining, leasetime, reserved, state.
bool isLeaseSortKey(const std::string& key);

struct LeaseListEntry {
    LeaseRecord lease;
    int64_t remaining = 0; // seconds; 0 for an ended or an infinite lease
    int leaseTime = 0;     // seconds granted; 0 when not known
    bool reserved = false; // the client holds a reservation
    std::string reservedIp;
    bool expired = false; // ended, still within the grace hour
};

struct LeasePage {
    size_t total = 0; // entries that match, before paging
    std::vector<LeaseListEntry> entries;
};

LeasePage leasePage(const std::vector<LeaseRecord>& leases, const std::vector<Reservation>& reservations,
                    const std::vector<ConfiguredRange>& ranges, const LeaseQuery& query, int64_t now);

// A name for what a page shows, the time aside: the same while no entry,
// no state and no total changes, as the remaining seconds count down.
std::string leasePageRevision(const LeasePage& page, const LeaseQuery& query);

// The page of the lease log as it is now (brought up to date first), with
// the reservations and the ranges of the interfaces; now receives the time
// the remaining seconds count from. False with *failure when the log could
// not be brought up to date.
bool currentLeasePage(const std::vector<std::string>& interfaces, const LeaseQuery& query, LeasePage& page,
                      int64_t& now, const char** failure);

} // namespace orva

#endif
