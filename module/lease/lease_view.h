// The lease log's records read once per content, with what the lease list
// needs to filter and sort them kept beside them: the records in address
// order, their lowered texts, and the order of each sort column once it has
// been asked for. A long-lived process (webapi serve) keeps the last view
// and hands it out again while the log's content stays the same, so that a
// page that polls pays for the refresh's checks and its page, not for
// parsing and sorting every record.
#ifndef ORVA_LEASE_LEASE_VIEW_H
#define ORVA_LEASE_LEASE_VIEW_H

#include "lease_records.h"

#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

namespace orva {

// The column orders a view keeps; the ones that depend on the time are
// made of these.
enum class ViewOrder { Ip, Ifname, Client, Hostname, Expires };

struct LeaseView {
    uint64_t logHash = 0; // of the log text the records were read from
    std::string text;     // that text
    std::vector<LeaseRecord> records;
    std::vector<uint32_t> recordOfLine; // per line of the text, its record or kNoRecord
    std::vector<uint32_t> byIp;         // record numbers, IPv4 numerically, then IPv6 by bytes, then ifname
    std::vector<uint32_t> ipRank;       // per record, its place in byIp
    // Per record "ip\0client\0hostname\0", lowered; loweredAt[i] its start.
    std::string lowered;
    std::vector<uint32_t> loweredAt;

    std::string_view loweredClient(size_t i) const;
    std::string_view loweredHostname(size_t i) const;

    // The order of a column by its key and then address (descending: the
    // key descending, the address still ascending), made on first use.
    // Callers hold lock.
    const std::vector<uint32_t>& order(ViewOrder column, bool descending) const;

    // The records that pass an interface filter ("" passes all) and a
    // lowered search ("" passes all), one flag per record, kept for the
    // last few filters asked for. Callers hold lock.
    struct Matches {
        std::vector<uint8_t> member;
        size_t count = 0;
    };
    const Matches& matches(const std::string& ifname, const std::string& needle) const;

    // Takes a later text of the log in which no line changed but for the
    // expiry of a record (dnsmasq renewed leases) and some lines went (the
    // expiry pass removed ended leases): the records take the new expiries,
    // the ones that went are left out, and every kept order and match stays
    // (less those records; the expiry orders take the new expiries). False,
    // changing nothing, for any other change. Callers hold lock.
    bool takeRenewalsAndEnds(std::string& later, uint64_t laterHash);

    static constexpr uint32_t kNoRecord = UINT32_MAX;

    // Changes whenever the records are numbered anew (some left out), so
    // that whoever keeps answers per record of this view asks again.
    uint64_t generation = 0;

    mutable std::mutex lock;

private:
    // Leaves out the records flagged (per record), renumbering the rest
    // everywhere; renumbered_ receives the new number of each (kNoRecord
    // for the ones that went).
    void leaveOut(const std::vector<uint8_t>& gone);
    std::vector<uint32_t> renumbered_;

    mutable std::map<std::pair<ViewOrder, bool>, std::vector<uint32_t>> orders_;
    struct KeptMatches {
        std::string ifname;
        std::string needle;
        Matches matches;
        uint64_t used = 0;
    };
    mutable std::vector<KeptMatches> kept_;
    mutable uint64_t uses_ = 0;
};

// The view of a log text (kept in the view), or of its records.
std::shared_ptr<LeaseView> makeLeaseView(std::string log, uint64_t logHash);
std::shared_ptr<LeaseView> makeLeaseView(std::vector<LeaseRecord> records, uint64_t logHash);

// The view of the lease log brought up to date first (as
// refreshedLeaseRecords does). False with *failure when that fails.
bool refreshedLeaseView(std::shared_ptr<const LeaseView>& out, const char** failure);

// parseLeaseRecords(log), taken from the kept view when it was read from
// the same text.
std::vector<LeaseRecord> recordsOfLogText(const std::string& log);

// A text lowered as the list compares and searches it (C locale).
std::string loweredText(std::string_view text);

} // namespace orva

#endif
