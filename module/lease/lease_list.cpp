/*
 * Builds one page of the lease list: filtered, sorted, cut to an offset and limit, with each lease
 * marked as expired or reserved and given its lease time. The live path refreshes the shared view,
 * matches its records to the stored reservations, reads the ranges, and only then takes the view's
 * lock to work out the page; another entry point does the same on lists handed to it. Both meet in
 * one routine that chooses walks over the view's orders, while a collector skips and counts
 * matches across them. The reservation answers are kept between calls in a static under its own
 * mutex. A page can also be reduced to a revision text for telling whether it changed.
 */
#include "lease_list.h"

#include "kept_reservations.h"
#include "lease_clock.h"
#include "lease_state.h"
#include "lease_view.h"

#include <algorithm>
#include <cinttypes>
#include <cstdio>
#include <memory>
#include <mutex>
#include <string_view>
#include <unordered_map>

namespace orva {

namespace {

// dnsmasq's lease time for a range line that names none.
constexpr int kDnsmasqDefaultLeaseSeconds = 3600;

// More distinct lease times than this are sorted rather than walked once each.
constexpr size_t kLeaseTimeWalks = 16;

// reserved: the reservation that dnsmasq serves the record's client at the
// record's address, whose host line grants its own lease time; else nullptr.
int leaseTimeOf(const LeaseRecord& r, const Reservation* reserved, const std::vector<ConfiguredRange>& ranges)
{
    // A reservation's own time wins over any range, even when the address also lies in one.
    if (reserved != nullptr)
        return reserved->leaseSeconds;
    // The first range with the record's interface and address decides, so the order of ranges
    // matters. A negative time means the range names none and becomes 3600.
    for (const ConfiguredRange& range : ranges) {
        if (r.ipv4 && range.ifname == r.ifname && range.range.contains(r.address))
            return range.leaseSeconds < 0 ? kDnsmasqDefaultLeaseSeconds : range.leaseSeconds;
    }
    // No reservation and no range covers the record, as for an address that is not IPv4 and has no
    // reservation at it.
    return 0;
}

// Per record, the client's first reservation (the one dnsmasq serves), or -1.
std::vector<int32_t> reservationsOf(const LeaseView& view, const std::vector<Reservation>& reservations)
{
    std::vector<std::string> clients;
    clients.reserve(reservations.size());
    for (const Reservation& r : reservations)
        clients.push_back(loweredText(r.client));
    // The keys are views into the strings of clients, so that vector must not grow or change while
    // the map is in use.
    std::unordered_map<std::string_view, int32_t> first;
    first.reserve(clients.size());
    // emplace leaves an existing key alone, so of two reservations for one client the lower index
    // stays.
    for (size_t i = 0; i < clients.size(); ++i)
        first.emplace(clients[i], static_cast<int32_t>(i));
    std::vector<int32_t> out(view.records.size(), -1);
    if (first.empty())
        return out;
    for (size_t i = 0; i < out.size(); ++i) {
        const auto found = first.find(view.loweredClient(i));
        if (found != first.end())
            out[i] = found->second;
    }
    return out;
}

// The reservation answers of the last view and reservation list, kept while
// neither changes.
struct KeptAnswers {
    std::mutex lock;
    // Weak, so that the kept answers do not hold an old view in memory. Once that view is gone,
    // lock() yields null and cannot equal a new view, even one allocated at the same address.
    std::weak_ptr<const LeaseView> view;
    uint64_t generation = 0; // of the view's record numbers
    uint64_t key = 0;
    std::shared_ptr<const std::vector<int32_t>> answers;
};

std::shared_ptr<const std::vector<int32_t>> keptAnswers(const std::shared_ptr<const LeaseView>& view,
                                                        const KeptReservations& reservations)
{
    static KeptAnswers kept;
    const uint64_t generation = view->generation;
    {
        const std::lock_guard<std::mutex> guard(kept.lock);
        // Key 0 marks a reservation file that could not be read, so nothing is reused for it. The
        // view and its generation must both agree, because the answers are indexed by record
        // number.
        if (reservations.key != 0 && kept.key == reservations.key && kept.view.lock() == view &&
            kept.generation == generation && kept.answers)
            return kept.answers;
    }
    // Worked out without the mutex, so other callers are not held up. Two threads may do the same
    // work at once; the later one's answers are kept, and each returns its own.
    auto answers = std::make_shared<const std::vector<int32_t>>(reservationsOf(*view, *reservations.list));
    const std::lock_guard<std::mutex> guard(kept.lock);
    kept.view = view;
    kept.generation = generation;
    kept.key = reservations.key;
    kept.answers = answers;
    return answers;
}

// Collects the page: the records that match, in the order of the walks,
// from the offset on, up to the limit.
class PageWalk {
public:
    // Holds matches by reference, so they must outlive the walks.
    PageWalk(const LeaseView::Matches& matches, const LeaseQuery& query)
        : matches_(matches), offset_(query.offset), limit_(query.limit)
    {
    }

    template <typename Pass>
    void walk(const std::vector<uint32_t>& order, Pass pass)
    {
        for (const uint32_t i : order) {
            if (picked_.size() >= limit_)
                return;
            if (matches_.member[i] == 0 || !pass(i))
                continue;
            // seen_ runs on from one walk to the next, so the offset counts over all of them
            // together. With offset 5, a first walk of 3 matches picks nothing, and the second
            // picks from its third match on.
            if (seen_++ >= offset_)
                picked_.push_back(i);
        }
    }

    void walk(const std::vector<uint32_t>& order)
    {
        // Every record matches: the page is a piece of the order.
        if (matches_.count == order.size()) {
            // Both ends are held to the order's size: 25 records with offset 20 and limit 10 give
            // the last 5, and an offset of 30 gives an empty page. The assignment replaces what
            // was picked and leaves seen_ alone, so this overload has to be the page's only walk.
            const size_t first = std::min(order.size(), offset_);
            const size_t last = std::min(order.size(), first + limit_);
            picked_.assign(order.begin() + static_cast<std::ptrdiff_t>(first),
                           order.begin() + static_cast<std::ptrdiff_t>(last));
            return;
        }
        walk(order, [](uint32_t) { return true; });
    }

    const std::vector<uint32_t>& picked() const { return picked_; }

private:
    const LeaseView::Matches& matches_;
    size_t offset_;
    size_t limit_;
    size_t seen_ = 0;
    std::vector<uint32_t> picked_;
};

// Two walks of the address order: the records that are not flagged first
// (ascending), or the flagged ones first (descending).
template <typename Flag>
void walkByFlag(PageWalk& page, const LeaseView& view, bool descending, Flag flag)
{
    // Descending walks the flagged records first, ascending the others. Both walks follow byIp, so
    // addresses ascend within each group in either direction.
    page.walk(view.byIp, [&](uint32_t i) { return flag(i) == descending; });
    page.walk(view.byIp, [&](uint32_t i) { return flag(i) != descending; });
}

// With few distinct times, walks the address order once for each, which needs no sort of the
// records and can stop as soon as the page is full.
void walkByLeaseTime(PageWalk& page, const LeaseView& view, const LeaseView::Matches& matches,
                     const std::vector<int>& leaseTime, bool descending)
{
    std::vector<int> values;
    // Stops at the 17th distinct value, which is enough to know that there are too many to walk.
    for (size_t i = 0; i < leaseTime.size() && values.size() <= kLeaseTimeWalks; ++i) {
        if (matches.member[i] != 0 && std::find(values.begin(), values.end(), leaseTime[i]) == values.end())
            values.push_back(leaseTime[i]);
    }
    if (values.size() <= kLeaseTimeWalks) {
        std::sort(values.begin(), values.end());
        if (descending)
            std::reverse(values.begin(), values.end());
        for (const int v : values)
            page.walk(view.byIp, [&](uint32_t i) { return leaseTime[i] == v; });
        return;
    }
    std::vector<uint32_t> order;
    for (const uint32_t i : view.byIp)
        if (matches.member[i] != 0)
            order.push_back(i);
    // The order starts out by address and the sort is stable, so equal times stay in address
    // order. Descending swaps the comparison instead of reversing the result, which would turn the
    // ties round too.
    std::stable_sort(order.begin(), order.end(), [&](uint32_t a, uint32_t b) {
        return descending ? leaseTime[a] > leaseTime[b] : leaseTime[a] < leaseTime[b];
    });
    page.walk(order);
}

// Only references, so the owners must outlive the call. reservedBy has one entry per view record,
// and its values index this very reservations list.
struct PageInputs {
    const LeaseView& view;
    const std::vector<int32_t>& reservedBy;
    const std::vector<Reservation>& reservations;
    const std::vector<ConfiguredRange>& ranges;
};

int leaseTimeAt(const PageInputs& in, uint32_t i)
{
    const LeaseRecord& r = in.view.records[i];
    const int32_t by = in.reservedBy[i];
    const Reservation* reserved = by >= 0 ? &in.reservations[static_cast<size_t>(by)] : nullptr;
    return leaseTimeOf(r, reserved != nullptr && reserved->address == r.ip ? reserved : nullptr, in.ranges);
}

// The page of a view. Equal keys keep address order in either direction,
// so that pages are stable.
LeasePage pageOf(const PageInputs& in, const LeaseQuery& query, int64_t now)
{
    const LeaseView& view = in.view;
    const LeaseView::Matches& matches = view.matches(query.ifname, loweredText(query.search));
    PageWalk page(matches, query);
    const bool desc = query.descending;
    const auto expired = [&](uint32_t i) {
        const int64_t e = view.records[i].expiry;
        return e != 0 && e <= now;
    };
    const auto running = [&](uint32_t i) {
        const int64_t e = view.records[i].expiry;
        return e != 0 && e > now;
    };
    const std::string& sort = query.sort;
    if (sort == "ifname")
        page.walk(view.order(ViewOrder::Ifname, desc));
    else if (sort == "client")
        page.walk(view.order(ViewOrder::Client, desc));
    else if (sort == "hostname")
        page.walk(view.order(ViewOrder::Hostname, desc));
    else if (sort == "expires")
        page.walk(view.order(ViewOrder::Expires, desc));
    else if (sort == "remaining") {
        // Time left is 0 for an infinite or an ended lease, else it follows
        // the expiry.
        if (!desc)
            page.walk(view.byIp, [&](uint32_t i) { return !running(i); });
        // Running leases have an expiry above now, so the expiry order is also their order by time
        // left. The rest all show 0 and go before them when ascending, after them when descending.
        page.walk(view.order(ViewOrder::Expires, desc), running);
        if (desc)
            page.walk(view.byIp, [&](uint32_t i) { return !running(i); });
    } else if (sort == "state")
        walkByFlag(page, view, desc, expired);
    else if (sort == "reserved")
        walkByFlag(page, view, desc, [&](uint32_t i) { return in.reservedBy[i] >= 0; });
    else if (sort == "leasetime") {
        // Records that do not match keep 0 here; walkByLeaseTime leaves them out by their member
        // flag, so that 0 is never taken for a lease time.
        std::vector<int> leaseTime(view.records.size(), 0);
        for (size_t i = 0; i < leaseTime.size(); ++i)
            if (matches.member[i] != 0)
                leaseTime[i] = leaseTimeAt(in, static_cast<uint32_t>(i));
        walkByLeaseTime(page, view, matches, leaseTime, desc);
    } else
        page.walk(view.order(ViewOrder::Ip, desc));

    LeasePage out;
    // Counts every match, not just those on this page.
    out.total = matches.count;
    out.entries.reserve(page.picked().size());
    for (const uint32_t i : page.picked()) {
        LeaseListEntry e;
        e.lease = view.records[i];
        e.expired = expired(i);
        e.remaining = running(i) ? e.lease.expiry - now : 0;
        const int32_t by = in.reservedBy[i];
        // True for a reserved client even when its lease is at another address; reservedIp then
        // shows the reserved one.
        e.reserved = by >= 0;
        if (e.reserved)
            e.reservedIp = in.reservations[static_cast<size_t>(by)].address;
        e.leaseTime = leaseTimeAt(in, i);
        out.entries.push_back(std::move(e));
    }
    return out;
}

} // namespace

// Exact, case-sensitive match. pageOf has no branch for "ip": it and any unlisted key sort by
// address.
bool isLeaseSortKey(const std::string& key)
{
    static const char* const kKeys[] = {"ifname",    "ip",        "client",   "hostname", "expires",
                                        "remaining", "leasetime", "reserved", "state"};
    return std::any_of(std::begin(kKeys), std::end(kKeys), [&](const char* k) { return key == k; });
}

LeasePage leasePage(const std::vector<LeaseRecord>& leases, const std::vector<Reservation>& reservations,
                    const std::vector<ConfiguredRange>& ranges, const LeaseQuery& query, int64_t now)
{
    const std::shared_ptr<const LeaseView> view = makeLeaseView(leases, 0);
    const std::vector<int32_t> reservedBy = reservationsOf(*view, reservations);
    const std::lock_guard<std::mutex> guard(view->lock);
    return pageOf({*view, reservedBy, reservations, ranges}, query, now);
}

// Leaves out the remaining time, which would change the revision every second. The expired mark is
// in, so the revision does change when a lease on the page runs out.
std::string leasePageRevision(const LeasePage& page, const LeaseQuery& query)
{
    std::string shown = std::to_string(page.total) + ' ' + std::to_string(query.offset) + ' ' +
                        std::to_string(query.limit) + '\n';
    for (const LeaseListEntry& e : page.entries) {
        const LeaseRecord& r = e.lease;
        // Each text with its length, so that no two pages read alike.
        for (const std::string* text : {&r.ifname, &r.ip, &r.client, &r.hostname, &e.reservedIp})
            shown += std::to_string(text->size()) + ':' + *text;
        shown += ' ' + std::to_string(r.expiry) + ' ' + std::to_string(e.leaseTime) + (e.reserved ? " r" : " -") +
                 (e.expired ? " e\n" : " a\n");
    }
    char text[24];
    // Padded with zeros to 16 hex digits, so the revision has the same length for every hash.
    snprintf(text, sizeof(text), "%016" PRIx64, contentHash(shown));
    return text;
}

// On a failed refresh returns false with page and now untouched.
bool currentLeasePage(const std::vector<std::string>& interfaces, const LeaseQuery& query, LeasePage& page,
                      int64_t& now, const char** failure)
{
    std::shared_ptr<const LeaseView> view;
    if (!refreshedLeaseView(view, failure))
        return false;
    now = leaseNow();
    // This copy shares ownership of the list, so the list that reservedBy indexes stays alive
    // until the page is built, even if another call replaces the kept one.
    const KeptReservations reservations = keptReservations();
    const std::shared_ptr<const std::vector<int32_t>> reservedBy = keptAnswers(view, reservations);
    const std::vector<ConfiguredRange> ranges = configuredRanges(interfaces);
    // Taken last, so that reading the reservations and ranges does not hold up others who need the
    // view.
    const std::lock_guard<std::mutex> guard(view->lock);
    page = pageOf({*view, *reservedBy, *reservations.list, ranges}, query, now);
    return true;
}

} // namespace orva
