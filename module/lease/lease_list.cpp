/*
 * Builds one page of the lease list from lease records, reservations and configured ranges.
 * currentLeasePage gathers the inputs and the time; leasePage filters the records, works out
 * state, remaining time and lease time for those that pass, sorts them and cuts out the page.
 * Sorting comes before the cut and may need the derived values, so every matching lease is worked
 * out even for a short page.
 */
#include "lease_list.h"

#include "conf/static_hosts.h"
#include "lease_clock.h"

#include <algorithm>
#include <ctime>
#include <arpa/inet.h>
#include <array>
#include <cctype>
#include <cstring>
#include <functional>
#include <unordered_map>

namespace orva {

namespace {

// dnsmasq's lease time for a range line that names none.
constexpr int kDnsmasqDefaultLeaseSeconds = 3600;

std::string lowered(const std::string& text)
{
    std::string out = text;
    for (char& c : out)
        c = static_cast<char>(tolower(static_cast<unsigned char>(c)));
    return out;
}

// The needle must be in lower case already, as leasePage passes it; only the record's fields are
// lowered here. An empty needle matches every record.
bool matches(const LeaseRecord& r, const std::string& needle)
{
    if (needle.empty())
        return true;
    for (const std::string* field : {&r.ip, &r.client, &r.hostname}) {
        if (lowered(*field).find(needle) != std::string::npos)
            return true;
    }
    return false;
}

// IPv4 addresses first, numerically, then IPv6 ones by their bytes.
std::array<unsigned char, 17> ipKey(const LeaseRecord& r)
{
    std::array<unsigned char, 17> key{};
    if (r.ipv4) {
        for (int i = 0; i < 4; ++i)
            key[13 + static_cast<size_t>(i)] = static_cast<unsigned char>(r.address >> (24 - 8 * i));
        return key;
    }
    // An IPv6 text that does not parse keeps zeros after the family byte and sorts like "::".
    key[0] = 1;
    in6_addr a6;
    if (inet_pton(AF_INET6, r.ip.c_str(), &a6) == 1)
        memcpy(&key[1], &a6, 16);
    return key;
}

// Away from a reserved address, the first range on the lease's interface that contains the address
// decides. An IPv6 lease there, or an address in no range, gets 0.
int leaseTimeOf(const LeaseRecord& r, bool atReservedAddress, const std::vector<ConfiguredRange>& ranges)
{
    if (atReservedAddress)
        return kStaticHostLeaseSeconds;
    for (const ConfiguredRange& range : ranges) {
        if (r.ipv4 && range.ifname == r.ifname && range.range.contains(r.address))
            return range.leaseSeconds < 0 ? kDnsmasqDefaultLeaseSeconds : range.leaseSeconds;
    }
    return 0;
}

using Less = std::function<bool(const LeaseListEntry&, const LeaseListEntry&)>;

template <typename Key>
Less by(Key key)
{
    return [key](const LeaseListEntry& a, const LeaseListEntry& b) { return key(a) < key(b); };
}

// A key not listed here also yields an empty function, and leasePage then sorts by address alone.
// The keys tested here, with ip added, are those that isLeaseSortKey accepts.
Less lessOf(const std::string& sort)
{
    if (sort == "ifname")
        return by([](const LeaseListEntry& e) { return e.lease.ifname; });
    if (sort == "client")
        return by([](const LeaseListEntry& e) { return lowered(e.lease.client); });
    if (sort == "hostname")
        return by([](const LeaseListEntry& e) { return lowered(e.lease.hostname); });
    if (sort == "expires")
        return by([](const LeaseListEntry& e) { return e.lease.expiry; });
    if (sort == "remaining")
        return by([](const LeaseListEntry& e) { return e.remaining; });
    if (sort == "leasetime")
        return by([](const LeaseListEntry& e) { return e.leaseTime; });
    if (sort == "reserved")
        return by([](const LeaseListEntry& e) { return e.reserved; });
    if (sort == "state")
        return by([](const LeaseListEntry& e) { return e.expired; });
    return nullptr; // ip: the tie-break itself
}

} // namespace

bool isLeaseSortKey(const std::string& key)
{
    static const char* const kKeys[] = {"ifname",    "ip",        "client",   "hostname", "expires",
                                        "remaining", "leasetime", "reserved", "state"};
    return std::any_of(std::begin(kKeys), std::end(kKeys), [&](const char* k) { return key == k; });
}

LeasePage leasePage(const std::vector<LeaseRecord>& leases, const std::vector<Reservation>& reservations,
                    const std::vector<ConfiguredRange>& ranges, const LeaseQuery& query, int64_t now)
{
    // A client's first reservation is the one dnsmasq serves.
    std::unordered_map<std::string, std::string> reservedAddress;
    for (const Reservation& r : reservations)
        reservedAddress.emplace(lowered(r.client), r.address);

    const std::string needle = lowered(query.search);
    std::vector<LeaseListEntry> entries;
    for (const LeaseRecord& r : leases) {
        if ((!query.ifname.empty() && r.ifname != query.ifname) || !matches(r, needle))
            continue;
        LeaseListEntry e;
        e.lease = r;
        // With now at 1000, an expiry of 1000 is expired and one of 1600 leaves 600 seconds. An
        // expiry of 0 counts as no end: not expired, yet remaining is 0 as for an expired lease.
        e.expired = r.expiry != 0 && r.expiry <= now;
        e.remaining = r.expiry == 0 || e.expired ? 0 : r.expiry - now;
        const auto found = reservedAddress.find(lowered(r.client));
        e.reserved = found != reservedAddress.end();
        if (e.reserved)
            e.reservedIp = found->second;
        // A reserved client that holds some other address gets the lease time of that address's
        // range, not the static one.
        e.leaseTime = leaseTimeOf(r, e.reserved && e.reservedIp == r.ip, ranges);
        entries.push_back(std::move(e));
    }

    const Less primary = lessOf(query.sort);
    const auto ipLess = [](const LeaseListEntry& a, const LeaseListEntry& b) {
        const auto ka = ipKey(a.lease);
        const auto kb = ipKey(b.lease);
        return ka != kb ? ka < kb : a.lease.ifname < b.lease.ifname;
    };
    // Equal keys keep address order in either direction, so pages are stable.
    std::sort(entries.begin(), entries.end(), [&](const LeaseListEntry& a, const LeaseListEntry& b) {
        if (primary && primary(a, b))
            return !query.descending;
        if (primary && primary(b, a))
            return query.descending;
        return primary ? ipLess(a, b) : (query.descending ? ipLess(b, a) : ipLess(a, b));
    });

    LeasePage page;
    page.total = entries.size();
    // An offset past the end is held at the end and yields an empty page, while total still counts
    // all matches.
    const size_t first = std::min(query.offset, entries.size());
    const size_t last = std::min(entries.size(), first + query.limit);
    page.entries.assign(std::make_move_iterator(entries.begin() + static_cast<std::ptrdiff_t>(first)),
                        std::make_move_iterator(entries.begin() + static_cast<std::ptrdiff_t>(last)));
    return page;
}

bool currentLeasePage(const std::vector<std::string>& interfaces, const LeaseQuery& query, LeasePage& page,
                      int64_t& now, const char** failure)
{
    std::vector<LeaseRecord> leases;
    if (!refreshedLeaseRecords(leases, failure))
        return false;
    // Read after the refresh, so that time spent refreshing counts towards expiry; the caller gets
    // the very value the page was worked out with. When the refresh fails, neither page nor now is
    // changed.
    now = leaseNow();
    page = leasePage(leases, storedReservations(), configuredRanges(interfaces), query, now);
    return true;
}

} // namespace orva
