// The lease list's pages against the plain way of making them (every
// record copied, filtered with lowered copies, sorted whole, cut), kept
// here as the reference: on generated records and queries, and through the
// refresh on generated roots whose log and reservations change between
// rounds, so that what a long-lived process keeps between calls is checked
// too.
#include "file_size_limit.h"
#include "lease_actions_fixture.h"

#include "lease/kept_refresh.h"
#include "lease/lease_expiry.h"
#include "lease/lease_list.h"
#include "lease/lease_log.h"
#include "lease/lease_refresh.h"
#include "lease/reservation_index.h"

#include <algorithm>
#include <arpa/inet.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>
#include <array>
#include <cctype>
#include <cstring>
#include <functional>
#include <random>
#include <unordered_map>

namespace {

using namespace orva_test;
using orva::LeaseListEntry;
using orva::LeasePage;
using orva::LeaseQuery;
using orva::LeaseRecord;

namespace reference {

constexpr int kDnsmasqDefaultLeaseSeconds = 3600;

std::string lowered(const std::string& text)
{
    std::string out = text;
    for (char& c : out)
        c = static_cast<char>(tolower(static_cast<unsigned char>(c)));
    return out;
}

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

std::array<unsigned char, 17> ipKey(const LeaseRecord& r)
{
    std::array<unsigned char, 17> key{};
    if (r.ipv4) {
        for (int i = 0; i < 4; ++i)
            key[13 + static_cast<size_t>(i)] = static_cast<unsigned char>(r.address >> (24 - 8 * i));
        return key;
    }
    key[0] = 1;
    in6_addr a6;
    if (inet_pton(AF_INET6, r.ip.c_str(), &a6) == 1)
        memcpy(&key[1], &a6, 16);
    return key;
}

int leaseTimeOf(const LeaseRecord& r, bool atReservedAddress, const std::vector<orva::ConfiguredRange>& ranges)
{
    if (atReservedAddress)
        return 86400;
    for (const orva::ConfiguredRange& range : ranges) {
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
    return nullptr;
}

LeasePage leasePage(const std::vector<LeaseRecord>& leases, const std::vector<orva::Reservation>& reservations,
                    const std::vector<orva::ConfiguredRange>& ranges, const LeaseQuery& query, int64_t now)
{
    std::unordered_map<std::string, std::string> reservedAddress;
    for (const orva::Reservation& r : reservations)
        reservedAddress.emplace(lowered(r.client), r.address);
    const std::string needle = lowered(query.search);
    std::vector<LeaseListEntry> entries;
    for (const LeaseRecord& r : leases) {
        if ((!query.ifname.empty() && r.ifname != query.ifname) || !matches(r, needle))
            continue;
        LeaseListEntry e;
        e.lease = r;
        e.expired = r.expiry != 0 && r.expiry <= now;
        e.remaining = r.expiry == 0 || e.expired ? 0 : r.expiry - now;
        const auto found = reservedAddress.find(lowered(r.client));
        e.reserved = found != reservedAddress.end();
        if (e.reserved)
            e.reservedIp = found->second;
        e.leaseTime = leaseTimeOf(r, e.reserved && e.reservedIp == r.ip, ranges);
        entries.push_back(std::move(e));
    }
    const Less primary = lessOf(query.sort);
    const auto ipLess = [](const LeaseListEntry& a, const LeaseListEntry& b) {
        const auto ka = ipKey(a.lease);
        const auto kb = ipKey(b.lease);
        return ka != kb ? ka < kb : a.lease.ifname < b.lease.ifname;
    };
    std::sort(entries.begin(), entries.end(), [&](const LeaseListEntry& a, const LeaseListEntry& b) {
        if (primary && primary(a, b))
            return !query.descending;
        if (primary && primary(b, a))
            return query.descending;
        return primary ? ipLess(a, b) : (query.descending ? ipLess(b, a) : ipLess(a, b));
    });
    LeasePage page;
    page.total = entries.size();
    const size_t first = std::min(query.offset, entries.size());
    const size_t last = std::min(entries.size(), first + query.limit);
    page.entries.assign(std::make_move_iterator(entries.begin() + static_cast<std::ptrdiff_t>(first)),
                        std::make_move_iterator(entries.begin() + static_cast<std::ptrdiff_t>(last)));
    return page;
}

} // namespace reference

// A number below n.
int below(std::mt19937& rng, int n)
{
    return static_cast<int>(rng() % static_cast<unsigned>(n));
}

// One entry as text, every field the reply shows.
std::string shown(const LeaseListEntry& e)
{
    return e.lease.ifname + "|" + e.lease.ip + "|" + e.lease.client + "|" + e.lease.hostname + "|" +
           std::to_string(e.lease.expiry) + "|" + std::to_string(e.remaining) + "|" + std::to_string(e.leaseTime) +
           "|" + (e.reserved ? "r" : "-") + "|" + e.reservedIp + "|" + (e.expired ? "expired" : "active");
}

void expectSamePage(const LeasePage& got, const LeasePage& want)
{
    EXPECT_EQ(got.total, want.total);
    ASSERT_EQ(got.entries.size(), want.entries.size());
    for (size_t i = 0; i < got.entries.size(); ++i)
        EXPECT_EQ(shown(got.entries[i]), shown(want.entries[i])) << "entry " << i;
}

// A log of n records: addresses unique per interface (equal keys would
// leave the reference's order open), IPv6 ones in mixed spellings, letter
// case mixed in clients and host names, expiries infinite, ended, running
// and repeated, short lines and "*" host names.
std::string generatedLog(std::mt19937& rng, int n, int64_t now)
{
    static const char* const kIfnames[] = {"eth0", "eth1", "br-lan"};
    std::string log;
    for (int i = 0; i < n; ++i) {
        const std::string ifname = kIfnames[below(rng, 3)];
        char address[64];
        if (below(rng, 5) == 0)
            snprintf(address, sizeof(address), below(rng, 2) ? "2001:DB8::%X" : "2001:db8:0:0::%x", i);
        else
            snprintf(address, sizeof(address), "10.213.%d.%d", i / 200, i % 200 + 1);
        char client[32];
        snprintf(client, sizeof(client), below(rng, 2) ? "02:AB:00:%02X:%02X:%02x" : "02:ab:00:%02x:%02x:%02X",
                 i / 256, i % 256, static_cast<int>(below(rng, 4)));
        const int pick = below(rng, 10);
        const int64_t expiry = pick == 0 ? 0 : pick == 1 ? now - 1 - below(rng, 3000) : now + 60 * below(rng, 50);
        const int host = below(rng, 7);
        const std::string hostname = host == 0   ? " *"
                                     : host == 1 ? ""
                                     : host == 2 ? " Host-" + std::to_string(i)
                                     : host == 3 ? " A-Rather-Long-Host-Name-" + std::to_string(below(rng, 30))
                                                 : " host-" + std::to_string(below(rng, 40));
        log += std::to_string(expiry) + " " + client + " " + address + hostname + " " + ifname + "\n";
    }
    return log;
}

// Reservations of some of the log's clients (in another letter case, some
// twice), for their own address or another one.
std::string generatedHosts(std::mt19937& rng, const std::vector<LeaseRecord>& records)
{
    std::string hosts;
    for (const LeaseRecord& r : records) {
        if (!r.ipv4 || below(rng, 4) != 0)
            continue;
        std::string client = r.client;
        if (below(rng, 2))
            for (char& c : client)
                c = static_cast<char>(toupper(static_cast<unsigned char>(c)));
        const std::string address = below(rng, 2) ? r.ip : "10.213.250." + std::to_string(below(rng, 250) + 1);
        hosts += "dhcp-host=" + client + ",h," + address + ",86400\n";
        if (below(rng, 5) == 0)
            hosts += "dhcp-host=" + client + ",h,10.213.251." + std::to_string(below(rng, 250) + 1) + ",86400\n";
    }
    return hosts;
}

std::vector<LeaseQuery> generatedQueries(std::mt19937& rng, size_t count)
{
    static const char* const kSorts[] = {"ifname",    "ip",        "client",   "hostname", "expires",
                                         "remaining", "leasetime", "reserved", "state"};
    static const std::string kSearches[] = {"",         "",         "host",     "HOST-1",
                                            ":ab:00:0", "10.213.1", "2001:db8", "db8::",
                                            "2",        "br",       "nothing",  std::string("a\0b", 3)};
    static const char* const kIfnames[] = {"", "", "eth0", "br-lan", "eth9"};
    static const size_t kOffsets[] = {0, 0, 1, 7, 40, 150, 5000};
    static const size_t kLimits[] = {1, 3, 25, 100, 1000};
    std::vector<LeaseQuery> out;
    for (size_t i = 0; i < count; ++i) {
        LeaseQuery q;
        q.sort = kSorts[i % 9];
        q.descending = (i / 9) % 2 == 1;
        q.search = kSearches[below(rng, 12)];
        q.ifname = kIfnames[below(rng, 5)];
        q.offset = kOffsets[below(rng, 7)];
        q.limit = kLimits[below(rng, 5)];
        out.push_back(q);
    }
    return out;
}

// Ranges of many lease times (more than a few distinct ones take another
// path), one without a lease time.
std::vector<orva::ConfiguredRange> generatedRanges()
{
    std::vector<orva::ConfiguredRange> ranges;
    for (int i = 0; i < 24; ++i) {
        orva::ConfiguredRange r;
        r.ifname = i % 2 ? "eth0" : "br-lan";
        const uint32_t base = (10u << 24) | (213u << 16) | (static_cast<uint32_t>(i) << 8);
        r.range = {base, base | 0xffu};
        r.leaseSeconds = i == 5 ? -1 : 600 + 60 * i;
        ranges.push_back(r);
    }
    return ranges;
}

TEST(LeaseListDifferential, PagesAsTheReferenceOnGeneratedRecords)
{
    std::mt19937 rng(7);
    const int64_t now = 1800000000;
    for (const int n : {0, 1, 30, 2500}) {
        const std::vector<LeaseRecord> records = orva::parseLeaseRecords(generatedLog(rng, n, now));
        std::vector<orva::Reservation> reservations;
        for (const LeaseRecord& r : records) {
            if (below(rng, 4) == 0)
                reservations.push_back({true, below(rng, 2) ? r.client : reference::lowered(r.client),
                                        below(rng, 2) ? r.ip : "10.213.250.1", "h", 86400, ""});
        }
        const std::vector<orva::ConfiguredRange> many = generatedRanges();
        for (const std::vector<orva::ConfiguredRange>& ranges :
             {std::vector<orva::ConfiguredRange>{}, many,
              std::vector<orva::ConfiguredRange>(many.begin(), many.begin() + 3)}) {
            for (const LeaseQuery& q : generatedQueries(rng, 72)) {
                SCOPED_TRACE("n " + std::to_string(n) + " sort " + q.sort + (q.descending ? " desc" : " asc") +
                             " search '" + q.search + "' ifname '" + q.ifname + "' offset " +
                             std::to_string(q.offset) + " limit " + std::to_string(q.limit));
                expectSamePage(orva::leasePage(records, reservations, ranges, q, now),
                               reference::leasePage(records, reservations, ranges, q, now));
            }
        }
    }
}

// The log's lines with the expiry of every fifth moved (some to an end
// within the grace hour); with rename, one host name changed as well.
std::string renewed(std::mt19937& rng, const std::string& log, int64_t now, bool rename)
{
    std::string out;
    size_t line = 0;
    for (size_t at = 0; at < log.size(); ++line) {
        const size_t end = std::min(log.find('\n', at), log.size());
        std::string text = log.substr(at, end - at);
        at = end + 1;
        const size_t space = text.find(' ');
        if (line % 5 == 2 && space != std::string::npos)
            text = std::to_string(now + 60 * (below(rng, 90) - 30)) + text.substr(space);
        if (rename && line == 3) {
            const size_t host = text.find("host-");
            if (host != std::string::npos)
                text.replace(host, 5, "HOST-");
        }
        out += text + "\n";
    }
    return out;
}

class LeaseListRootDifferential : public ApplianceTest {};

// Through the refresh: rounds that change the log, the reservations, both
// or neither, each followed by many queries on what the call keeps.
TEST_F(LeaseListRootDifferential, PagesAsTheReferenceWhileTheFilesChange)
{
    FakeLeaseClock clock(1800000000);
    std::mt19937 rng(11);
    std::string log = generatedLog(rng, 600, clock.now());
    std::string hosts;
    for (int round = 0; round < 12; ++round) {
        // A new log; the same lines with some expiries moved (as renewals
        // leave it), once with a host name changed too; the same log.
        if (round % 4 == 0)
            log = generatedLog(rng, 100 + 200 * round, clock.now());
        else if (round % 4 != 3)
            log = renewed(rng, root.read(kLog), clock.now(), round % 4 == 2);
        if (round % 3 != 2)
            hosts = generatedHosts(rng, orva::parseLeaseRecords(log));
        root.write(kLog, log);
        root.write(kStatic, hosts);
        clock.set(clock.now() + 7);
        for (const LeaseQuery& q : generatedQueries(rng, 36)) {
            SCOPED_TRACE("round " + std::to_string(round) + " sort " + q.sort + (q.descending ? " desc" : " asc") +
                         " search '" + q.search + "' ifname '" + q.ifname + "' offset " + std::to_string(q.offset));
            LeasePage page;
            int64_t now = 0;
            const char* failure = nullptr;
            ASSERT_TRUE(orva::currentLeasePage({"eth0", "eth1"}, q, page, now, &failure));
            EXPECT_EQ(now, clock.now());
            expectSamePage(page,
                           reference::leasePage(orva::parseLeaseRecords(root.read(kLog)), orva::storedReservations(),
                                                orva::configuredRanges(std::vector<std::string>{"eth0", "eth1"}), q,
                                                now));
        }
    }
}

// Writes text over the start of a file in place, then sets its time of
// modification back: as dnsmasq rewriting its file at the same size within
// one tick of the file clock, which only the change time tells.
void overwriteInPlace(const std::string& path, const std::string& text)
{
    struct stat before;
    ASSERT_EQ(stat(path.c_str(), &before), 0);
    const int fd = open(path.c_str(), O_WRONLY);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(pwrite(fd, text.data(), text.size(), 0), static_cast<ssize_t>(text.size()));
    const timespec times[2] = {before.st_atim, before.st_mtim};
    EXPECT_EQ(futimens(fd, times), 0);
    close(fd);
}

std::vector<std::string> pageLines(const std::vector<std::string>& interfaces)
{
    LeasePage page;
    int64_t now = 0;
    const char* failure = nullptr;
    EXPECT_TRUE(orva::currentLeasePage(interfaces, LeaseQuery(), page, now, &failure));
    std::vector<std::string> lines;
    for (const LeaseListEntry& e : page.entries)
        lines.push_back(shown(e));
    return lines;
}

// Once the files have stood unchanged for a while, a call learns that they
// still do from their metadata; a rewrite in place at the same size and
// with the old time of modification is seen all the same, in dnsmasq's file
// and in the log.
TEST_F(LeaseListRootDifferential, FilesThatSettledAreStillReadAgainWhenTheyChange)
{
    FakeLeaseClock clock(1800000000);
    root.write(kLog, clock.at(3000) + " " + kMacA + " " + kLeaseA + " laptop eth0\n");
    root.write(kLeases, clock.at(3000) + " " + kMacA + " " + kLeaseA + " laptop 01:" + kMacA + "\n");
    const std::vector<std::string> first = pageLines({"eth0"});
    ASSERT_EQ(first.size(), 1u);
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    EXPECT_EQ(pageLines({"eth0"}), first); // read, and found settled
    EXPECT_EQ(pageLines({"eth0"}), first); // by the stamps alone

    overwriteInPlace(root.path(kLeases), clock.at(4000));
    std::vector<std::string> renewed = pageLines({"eth0"});
    ASSERT_EQ(renewed.size(), 1u);
    EXPECT_NE(renewed[0].find(clock.at(4000)), std::string::npos) << renewed[0];

    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    EXPECT_EQ(pageLines({"eth0"}), renewed);
    EXPECT_EQ(pageLines({"eth0"}), renewed);
    const std::string log = root.read(kLog);
    const size_t host = log.find("laptop");
    ASSERT_NE(host, std::string::npos);
    overwriteInPlace(root.path(kLog), log.substr(0, host) + "tablet");
    renewed = pageLines({"eth0"});
    ASSERT_EQ(renewed.size(), 1u);
    EXPECT_NE(renewed[0].find("|tablet|"), std::string::npos) << renewed[0];
}

// The log as a refresh of a process that keeps nothing leaves it: the
// update of the whole log, then the expiry pass.
std::string fullRefreshOf(const std::string& leases, const std::string& log, int64_t now)
{
    orva::LeaseTable table;
    orva::updateLeaseText(leases, log, table);
    orva::logUnreadableLines(table);
    orva::ReservationIndex reservations;
    const orva::ExpiryPlan plan = orva::planExpiry(table, reservations, now);
    return plan.removals.removedCount > 0 ? orva::keptText(table, plan) : table.text;
}

// The update's messages among those captured.
std::vector<std::string> updateMessages()
{
    std::vector<std::string> out;
    for (const std::string& m : loggedMessages())
        if (m.find("Spliting failed") != std::string::npos || m.find("unreadable lines") != std::string::npos)
            out.push_back(m);
    return out;
}

// The records of a text as a fresh read of it gives them.
void expectRecordsOfText(const orva::LeaseTable& got)
{
    orva::LeaseTable read;
    read.text = got.text;
    orva::readLeaseTable(read);
    ASSERT_EQ(got.records.size(), read.records.size());
    for (size_t i = 0; i < read.records.size(); ++i) {
        const orva::LeaseLine& a = got.records[i];
        const orva::LeaseLine& b = read.records[i];
        SCOPED_TRACE("record " + std::to_string(i));
        EXPECT_EQ(orva::lineOf(got.text, a), orva::lineOf(read.text, b));
        ASSERT_EQ(a.readable, b.readable);
        if (!a.readable)
            continue;
        EXPECT_EQ(orva::clientOf(got.text, a), orva::clientOf(read.text, b));
        EXPECT_EQ(orva::addressOf(got.text, a), orva::addressOf(read.text, b));
        EXPECT_EQ(orva::hostOf(got.text, a), orva::hostOf(read.text, b));
        EXPECT_EQ(a.expiry, b.expiry);
        EXPECT_STREQ(a.ifName, b.ifName);
    }
}

// dnsmasq's lines for the running leases of a log, in its own order
// (newest first), with "*" for no host name.
std::vector<std::string> dnsmasqLinesOf(std::mt19937& rng, const std::string& log, int64_t now)
{
    std::vector<std::string> lines;
    for (const LeaseRecord& r : orva::parseLeaseRecords(log)) {
        if (r.expiry != 0 && r.expiry < now)
            continue;
        if (below(rng, 6) == 0)
            continue;
        lines.insert(lines.begin(), std::to_string(r.expiry) + " " + r.client + " " + r.ip + " " +
                                        (r.hostname.empty() ? "*" : r.hostname) + " 01:" + r.client);
    }
    return lines;
}

// A line of dnsmasq's file with another expiry.
std::string withExpiry(const std::string& line, int64_t expiry)
{
    return std::to_string(expiry) + line.substr(line.find(' '));
}

std::string fieldOf(const std::string& line, int n)
{
    size_t at = 0;
    for (int i = 0; i < n; ++i)
        at = line.find(' ', at) + 1;
    return line.substr(at, line.find(' ', at) - at);
}

// One change of dnsmasq's file, the log or the reservations, as they come
// on a network: what the round did, for the trace.
std::string changeFiles(std::mt19937& rng, int kind, std::vector<std::string>& lines, std::string& log,
                        std::string& hosts, int64_t now)
{
    const auto pick = [&]() { return static_cast<size_t>(below(rng, static_cast<int>(lines.size()))); };
    switch (kind) {
    case 0: // renewals in place (the clock near a power of ten: some take a digit more), some ended within the grace
            // hour
        for (int i = 0; i < 1 + below(rng, 20) && !lines.empty(); ++i) {
            const int how = below(rng, 8);
            std::string& line = lines[pick()];
            line = withExpiry(line, now + 60 * (below(rng, 100) - 5 * how));
        }
        return "renewals";
    case 1: // a new lease, first in dnsmasq's file; the writer appends it to the log
    {
        const int n = below(rng, 1000);
        const std::string ip = "10.214." + std::to_string(n / 250) + "." + std::to_string(n % 250 + 1);
        const std::string mac = "02:cd:00:00:" + std::to_string(10 + n % 90) + ":01";
        lines.insert(lines.begin(),
                     std::to_string(now + 600) + " " + mac + " " + ip + " new-" + std::to_string(n) + " 01:" + mac);
        if (below(rng, 3) != 0)
            log += std::to_string(now + 600) + " " + mac + " " + ip + " new-" + std::to_string(n) + " eth0\n";
        return "added";
    }
    case 2: // leases gone from dnsmasq's file
        for (int i = 0; i < 1 + below(rng, 3) && !lines.empty(); ++i)
            lines.erase(lines.begin() + static_cast<std::ptrdiff_t>(pick()));
        return "removed";
    case 3: // a client moved to an address of the log that dnsmasq's file does not hold, renamed
    {
        std::unordered_map<std::string, int> held;
        for (const std::string& l : lines)
            ++held[fieldOf(l, 2)];
        std::vector<std::string> free;
        for (const LeaseRecord& r : orva::parseLeaseRecords(log))
            if (held.count(r.ip) == 0)
                free.push_back(r.ip);
        if (!lines.empty() && !free.empty()) {
            std::string& line = lines[pick()];
            line = fieldOf(line, 0) + " " + fieldOf(line, 1) + " " +
                   free[static_cast<size_t>(below(rng, static_cast<int>(free.size())))] + " renamed-" +
                   std::to_string(below(rng, 9)) + " " + fieldOf(line, 4);
        }
        return "moved";
    }
    case 4: // the log edited by another writer: a host name appended anew, a line released
    {
        const std::vector<LeaseRecord> records = orva::parseLeaseRecords(log);
        if (!records.empty()) {
            const LeaseRecord& r = records[static_cast<size_t>(below(rng, static_cast<int>(records.size())))];
            log += std::to_string(r.expiry) + " " + r.client + " " + r.ip + " edited " + r.ifname + "\n";
            const size_t cut = log.find('\n', log.size() / 3);
            if (cut != std::string::npos && below(rng, 2) == 0)
                log.erase(cut + 1, log.find('\n', cut + 1) - cut);
        }
        return "log edited";
    }
    case 5: // damage in dnsmasq's file: a duid line, an empty one, a NUL, six fields, a second line of an address
    {
        static const std::string kDamage[] = {"duid 00:01:00:01:2b:2c:3d:4e", "", std::string("12 a\0b c d e", 12),
                                              "1 2 3 4 5 6"};
        const int how = below(rng, 5);
        if (how < 4)
            lines.insert(lines.begin() + static_cast<std::ptrdiff_t>(lines.empty() ? 0 : pick()), kDamage[how]);
        else if (!lines.empty())
            lines.push_back(withExpiry(lines[pick()], now + 3000));
        return "damaged";
    }
    case 6: // the damage repaired
        lines.erase(std::remove_if(lines.begin(), lines.end(),
                                   [](const std::string& l) {
                                       return fieldOf(l, 4).empty() || l.find('\0') != std::string::npos ||
                                              std::count(l.begin(), l.end(), ' ') != 4;
                                   }),
                    lines.end());
        {
            std::unordered_map<std::string, int> seen;
            lines.erase(std::remove_if(lines.begin(), lines.end(),
                                       [&](const std::string& l) { return seen[fieldOf(l, 2)]++ > 0; }),
                        lines.end());
        }
        return "repaired";
    case 7: // the reservations changed
        hosts = generatedHosts(rng, orva::parseLeaseRecords(log));
        return "reservations";
    case 8: // a lease made infinite, one ended an hour and more ago
        if (!lines.empty()) {
            std::string& line = lines[pick()];
            line = withExpiry(line, below(rng, 2) == 0 ? 0 : now - 3600 - below(rng, 100));
        }
        return "ended";
    default: // nothing
        return "none";
    }
}

// A long-lived process's refresh after each change against the refresh of
// a process that keeps nothing: the same stored log, byte for byte, the
// same messages, the same records and pages; and the renewals, new and
// gone leases of dnsmasq's file are worked from what the process kept.
TEST_F(LeaseListRootDifferential, RefreshAfterEachChangeAsAProcessThatKeepsNothing)
{
    // Expiries of ten digits and of eleven.
    FakeLeaseClock clock(9999995000);
    std::mt19937 rng(23);
    std::string log = generatedLog(rng, 800, clock.now());
    std::string hosts = generatedHosts(rng, orva::parseLeaseRecords(log));
    std::vector<std::string> lines = dnsmasqLinesOf(rng, log, clock.now());
    root.write(kLog, log);
    root.write(kStatic, hosts);
    int kept = 0;
    int followable = 0;
    std::string lastLeft;
    std::vector<LeaseRecord> lastRecords;
    bool keptAfterLast = false;
    int64_t lastNow = 0;
    for (int round = 0; round < 120; ++round) {
        // Mostly dnsmasq's own changes; now and then another writer, the
        // reservations, or the clock past the end of some leases' grace hour.
        static const int kKinds[] = {0, 0, 0, 1, 2, 0, 3, 0, 1, 2, 4, 5, 0, 6, 7, 8, 9};
        const int kind = kKinds[round % 17];
        log = root.read(kLog);
        // A line that cannot be read, from round 90 on: it stays at the
        // log's end, and the pass's removals go the full way. It holds the
        // texts of the records that end next, so the pass removes it too.
        if (round == 90) {
            std::string damaged(1, '\0');
            for (const LeaseRecord& r : orva::parseLeaseRecords(log))
                if (r.expiry + 3600 > clock.now() && r.expiry + 3600 <= clock.now() + 400)
                    damaged += std::to_string(r.expiry) + " " + r.client + " " + r.ip + " " + r.hostname + " " +
                               r.ifname + "|";
            log += damaged + "\n";
        }
        const std::string what = changeFiles(rng, kind, lines, log, hosts, clock.now());
        clock.set(clock.now() + (round % 40 == 39 ? 2000 : 5));
        std::string leases;
        for (const std::string& l : lines)
            leases += l + "\n";
        if (round % 7 == 3 && !leases.empty())
            leases.pop_back(); // no line end after the last line
        root.write(kLeases, leases);
        root.write(kLog, log);
        root.write(kStatic, hosts);
        SCOPED_TRACE("round " + std::to_string(round) + " " + what);

        clearLog();
        const std::string want = fullRefreshOf(leases, log, clock.now());
        const std::vector<std::string> wantMessages = updateMessages();
        clearLog();
        const uint64_t keptBefore = orva::keptUpdateCount();
        if (round % 3 == 0) {
            orva::ReservationIndex reservations;
            orva::ClientLeases got;
            ASSERT_EQ(orva::refreshClientLeases("test", reservations, got), orva::RefreshFailure::None);
            ASSERT_TRUE(got.removed.empty() || got.removed.size() == got.table.records.size());
            if (got.removed.empty())
                expectRecordsOfText(got.table);
        } else if (round % 3 == 1) {
            std::string text;
            ASSERT_EQ(orva::refreshLeaseLog("test", text), orva::RefreshFailure::None);
            EXPECT_EQ(text, want);
        } else {
            const LeaseQuery q = generatedQueries(rng, 9)[static_cast<size_t>(round) % 9];
            LeasePage page;
            int64_t now = 0;
            const char* failure = nullptr;
            ASSERT_TRUE(orva::currentLeasePage({"eth0", "eth1"}, q, page, now, &failure));
            expectSamePage(page,
                           reference::leasePage(orva::parseLeaseRecords(want), orva::storedReservations(),
                                                orva::configuredRanges(std::vector<std::string>{"eth0", "eth1"}), q,
                                                now));
        }
        EXPECT_EQ(root.read(kLog), want);
        EXPECT_EQ(updateMessages(), wantMessages);
        // The lease view follows each round (renewals and ends taken in
        // place), with its orders, matches and answers of the rounds before.
        const std::vector<LeaseRecord> wantRecords = orva::parseLeaseRecords(want);
        const std::vector<orva::ConfiguredRange> ranges = orva::configuredRanges(
            std::vector<std::string>{"eth0", "eth1"});
        for (const LeaseQuery& q : generatedQueries(rng, 9)) {
            SCOPED_TRACE("sort " + q.sort + (q.descending ? " desc" : " asc") + " search '" + q.search + "'");
            LeasePage page;
            int64_t now = 0;
            const char* failure = nullptr;
            ASSERT_TRUE(orva::currentLeasePage({"eth0", "eth1"}, q, page, now, &failure));
            expectSamePage(page, reference::leasePage(wantRecords, orva::storedReservations(), ranges, q, now));
        }
        const bool wasKept = orva::keptUpdateCount() > keptBefore;
        kept += wasKept ? 1 : 0;
        // dnsmasq's own changes, on a log that the last refresh left (and
        // kept), go the kept way, the leases that end included while no
        // line of the log is unreadable.
        const bool logAsLeft = kind != 4 && !(kind == 1 && log != lastLeft);
        // (Those that ended before stayed, reserved.)
        const bool noneEnds = std::none_of(lastRecords.begin(), lastRecords.end(), [&](const LeaseRecord& r) {
            return r.expiry + 3600 > lastNow && r.expiry + 3600 <= clock.now();
        });
        lastNow = clock.now();
        const bool plain = (kind == 0 || kind == 1 || kind == 2) && logAsLeft && keptAfterLast && round != 90 &&
                           (round < 90 || noneEnds);
        lastLeft = root.read(kLog);
        lastRecords = orva::parseLeaseRecords(lastLeft);
        keptAfterLast = orva::keptRefreshState() != nullptr;
        if (plain) {
            ++followable;
            EXPECT_TRUE(wasKept);
        }
    }
    EXPECT_GT(followable, 30);
    EXPECT_GE(kept, followable);

    // Files left as they are while leases end: the state names the first
    // end, so the call after it refreshes again.
    const std::string leases = root.read(kLeases);
    const std::string last = root.read(kLog);
    for (int step = 0; step < 8; ++step) {
        clock.set(clock.now() + 600);
        SCOPED_TRACE("unchanged, " + std::to_string(step));
        const std::string want = fullRefreshOf(leases, root.read(kLog), clock.now());
        std::string text;
        ASSERT_EQ(orva::refreshLeaseLog("test", text), orva::RefreshFailure::None);
        EXPECT_EQ(root.read(kLog), want);
    }
    EXPECT_NE(root.read(kLog), last);
}

// A refresh worked from the kept one whose log cannot be written fails as
// the full refresh fails: the same result and messages, the log as it was;
// the next refresh that can write leaves the full way's log. Once for a
// renewal (the update's failure), once for a lease that ended (the pass's).
TEST_F(LeaseListRootDifferential, AKeptRefreshThatCannotWriteFailsAsTheFullOne)
{
    FakeLeaseClock clock(2200000000);
    root.write(kStatic, "dhcp-host=02:00:00:00:00:03,h,10.0.0.3,86400\n");
    root.write(kLog, clock.at(600) + " 02:00:00:00:00:01 10.0.0.1 a eth0\n" + clock.at(-3000) +
                         " 02:00:00:00:00:02 10.0.0.2 b eth0\n" + clock.at(-9000) +
                         " 02:00:00:00:00:03 10.0.0.3 c eth0\n");
    const std::string renewedLine = " 02:00:00:00:00:01 10.0.0.1 a 01:02:00:00:00:00:01\n";
    for (const bool renewal : {true, false}) {
        SCOPED_TRACE(renewal ? "renewal" : "ended lease");
        root.write(kLeases, clock.at(600) + renewedLine);
        std::string text;
        ASSERT_EQ(orva::refreshLeaseLog("test", text), orva::RefreshFailure::None);
        ASSERT_NE(orva::keptRefreshState(), nullptr);
        const std::string log = root.read(kLog);
        if (renewal)
            root.write(kLeases, clock.at(1200) + renewedLine);
        else
            clock.set(clock.now() + 700); // b's grace hour is over
        const auto failedRefresh = [&](orva::RefreshFailure& failure) {
            clearLog();
            const FileSizeLimit full(1);
            failure = orva::refreshLeaseLog("test", text);
            return loggedMessages();
        };
        const uint64_t keptBefore = orva::keptUpdateCount();
        orva::RefreshFailure kept = orva::RefreshFailure::None;
        const std::vector<std::string> keptMessages = failedRefresh(kept);
        EXPECT_EQ(orva::keptUpdateCount(), keptBefore + 1);
        EXPECT_EQ(root.read(kLog), log);
        orva::RefreshFailure fresh = orva::RefreshFailure::None;
        const std::vector<std::string> freshMessages = failedRefresh(fresh);
        EXPECT_EQ(orva::keptUpdateCount(), keptBefore + 1);
        EXPECT_EQ(kept, renewal ? orva::RefreshFailure::Update : orva::RefreshFailure::Expiry);
        EXPECT_EQ(kept, fresh);
        EXPECT_EQ(keptMessages, freshMessages);
        EXPECT_FALSE(keptMessages.empty());
        EXPECT_EQ(root.read(kLog), log);

        const std::string want = fullRefreshOf(root.read(kLeases), log, clock.now());
        ASSERT_EQ(orva::refreshLeaseLog("test", text), orva::RefreshFailure::None);
        EXPECT_EQ(root.read(kLog), want);
        EXPECT_NE(want, log);
    }
}

} // namespace
