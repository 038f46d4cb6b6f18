// Remaining time, reading one lease-log line, the reservation index and the
// expiry pass; the fast forms checked against literal cases and references.
#include "module_test.h"

#include "conf/static_hosts.h"
#include "lease/lease_log.h"
#include "lease/line_removal.h"
#include "lease/reservation_index.h"
#include "lease_log_support.h"
#include "olibc_standin.h"
#include "util/log.h"

#include <sys/stat.h>
#include <syslog.h>

#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <limits>
#include <random>
#include <string>
#include <vector>

using orva_test::countUnitMessages;
using orva_test::ModuleTest;
using orva_test::kLog;
using orva_test::kStatic;
using orva_test::kTmp;
using orva_test::at;

namespace {

constexpr const char* kUnit = "orvadhcp_remove_expired_lease";

std::string expireText(time_t expire, const char* mac, const char* ip)
{
    char text[1024] = "untouched";
    const int rc = getExpireTime(text, expire, mac, ip);
    return rc == 0 ? std::string(text) : "rc=" + std::to_string(rc) + " " + text;
}

// ---- Literal references, written from the documented behaviour ----------

// Removal after removal on a list of lines, as OLIBCFileRemoveLine does it.
orva::LineRemovalPlan referenceRemovals(const std::vector<std::string_view>& lines,
                                        const std::vector<std::string_view>& patterns)
{
    orva::LineRemovalPlan plan;
    plan.removed.assign(lines.size(), false);
    for (size_t k = 0; k < patterns.size(); ++k) {
        bool any = false;
        for (size_t j = 0; j < lines.size(); ++j) {
            if (!plan.removed[j] && lines[j].find(patterns[k]) != std::string_view::npos) {
                plan.removed[j] = true;
                ++plan.removedCount;
                any = true;
            }
        }
        if (!any) {
            plan.failedPattern = k;
            break;
        }
    }
    return plan;
}

// strtoll holds a number beyond 64 bits at the nearer limit, as the pass
// does; the grace hour is added without overflowing.
long long referenceExpiryEnd(const char* text)
{
    const long long v = strtoll(text, nullptr, 10);
    return v > LLONG_MAX - 3600 ? LLONG_MAX : v + 3600;
}

// The expiry pass through the temporary copy, one OLIBCFileRemoveLine per
// expired line, with the one decided difference: a record whose remaining
// time was not worked out stays.
int referenceRemoveExpiredLease()
{
    static constexpr const char* kLogUnit = "orvadhcp_remove_expired_lease";
    {
        FILE* in = OLIBCSysFopen(kLog, "r");
        if (in == nullptr)
            return -1;
        FILE* out = OLIBCSysFopen(kTmp, "w");
        int c;
        while ((c = fgetc(in)) != EOF)
            fputc(c, out);
        fclose(in);
        fclose(out);
    }
    FILE* copy = OLIBCSysFopen(kTmp, "r");
    char* line = nullptr;
    size_t cap = 0;
    int result = 0;
    while (getline(&line, &cap, copy) != -1) {
        OLIBC_SZLIST* list = OLIBCSzListAlloc(512);
        const int n = OLIBCStrSep(line, " ", &list);
        if (n < 4) {
            OLIBCSzListFree(list);
            continue;
        }
        char client[1024], address[46], expire[1024];
        snprintf(client, sizeof(client), "%s", OLIBCSzListGet(list, 1));
        snprintf(address, sizeof(address), "%s", OLIBCSzListGet(list, 2));
        snprintf(expire, sizeof(expire), "%s", OLIBCSzListGet(list, 0));
        const time_t when = static_cast<time_t>(referenceExpiryEnd(OLIBCSzListGet(list, 0)));
        OLIBCSzListFree(list);
        if (getExpireTime(expire, when, client, address) != 0) {
            LOG_ERROR("Calculating expired time failed.");
            continue;
        }
        if (strcmp(expire, "expired") != 0)
            continue;
        std::string stripped(line);
        OLIBCStrTrimSpace(&stripped[0], 0);
        stripped.resize(strlen(stripped.c_str()));
        if (OLIBCFileRemoveLine(kLog, stripped.c_str()) < 1) {
            LOG_ERROR("Remove expired lease failed %s %s(%d)", stripped.c_str(), "ORVADHCPRemoveExpiredLease", 0);
            result = -1;
            break;
        }
    }
    free(line);
    fclose(copy);
    OLIBCSysUnlink(kTmp);
    return result;
}

// Messages without line numbers, and without the number that the removal
// failure quotes.
std::vector<std::string> comparableMessages()
{
    std::vector<std::string> out = orva_test::loggedMessages();
    for (std::string& m : out) {
        const size_t open = m.rfind("ORVADHCPRemoveExpiredLease(");
        if (open != std::string::npos)
            m = m.substr(0, open) + "ORVADHCPRemoveExpiredLease(N)";
    }
    return out;
}

struct PassOutcome {
    int result;
    std::string log;
    std::vector<std::string> messages;
};

bool operator==(const PassOutcome& a, const PassOutcome& b)
{
    return a.result == b.result && a.log == b.log && a.messages == b.messages;
}

std::ostream& operator<<(std::ostream& os, const PassOutcome& o)
{
    os << "result " << o.result << "\n--- log\n" << o.log << "--- messages\n";
    for (const std::string& m : o.messages)
        os << m << "\n";
    return os;
}

// Runs the module's pass and the reference on the same files; yields the
// module's outcome.
PassOutcome expectPassMatchesReference(const orva_test::TestRoot& root, const std::string& log,
                                       const std::string* staticHosts)
{
    const auto prepare = [&] {
        root.write(kLog, log);
        if (staticHosts != nullptr)
            root.write(kStatic, *staticHosts);
        else
            root.remove(kStatic);
        orva_test::clearLog();
    };
    prepare();
    PassOutcome fast;
    fast.result = ORVADHCPRemoveExpiredLease();
    fast.log = root.read(kLog);
    fast.messages = comparableMessages();
    EXPECT_FALSE(root.exists(kTmp));
    const bool staticMade = root.exists(kStatic);

    prepare();
    PassOutcome literal;
    literal.result = referenceRemoveExpiredLease();
    literal.log = root.read(kLog);
    literal.messages = comparableMessages();
    EXPECT_EQ(fast, literal);
    EXPECT_EQ(staticMade, root.exists(kStatic));
    return fast;
}

} // namespace

// The remaining-time text: days, hours, minutes; "expired" at or before now;
// "unlimited" for a reserved lease whatever its expiry.
TEST_F(ModuleTest, RemainingTimeText)
{
    root.write(kStatic, "dhcp-host=aa:bb:cc:dd:ee:ff,pc1,192.168.1.10,86400\n");
    const time_t now = time(nullptr);
    // Each expiry lies well inside its minute, so a slow clock tick cannot change the text.
    EXPECT_EQ(expireText(now + 90061 + 20, "11:22:33:44:55:66", "192.168.1.10"), "1,1,1");
    EXPECT_EQ(expireText(now + 59, "11:22:33:44:55:66", "192.168.1.10"), "0,0,0");
    EXPECT_EQ(expireText(now + 150, "11:22:33:44:55:66", "192.168.1.10"), "0,0,2");
    EXPECT_EQ(expireText(now + 10 * 86400 + 7200 + 30, "x", "10.0.0.1"), "10,2,0");
    EXPECT_EQ(expireText(now, "11:22:33:44:55:66", "192.168.1.10"), "expired");
    EXPECT_EQ(expireText(0, "11:22:33:44:55:66", "192.168.1.10"), "expired");
    EXPECT_EQ(expireText(0, "aa:bb:cc:dd:ee:ff", "192.168.1.10"), "unlimited");
    EXPECT_EQ(expireText(now + 90061, "aa:bb:cc:dd:ee:ff", "192.168.1.10"), "unlimited");
    EXPECT_TRUE(orva_test::capturedLog().empty()) << orva_test::logText();
}

// An expiry at either end of its type: far in the past is "expired", far in
// the future a count of days, with no overflow on the way.
TEST_F(ModuleTest, RemainingTimeTextAtTheLimitsOfTime)
{
    root.write(kStatic, "");
    EXPECT_EQ(expireText(std::numeric_limits<time_t>::min(), "x", "10.0.0.1"), "expired");
    EXPECT_EQ(expireText(std::numeric_limits<time_t>::min() + 1, "x", "10.0.0.1"), "expired");
    const auto daysLeft = [](time_t now) {
        const unsigned long long left = static_cast<unsigned long long>(std::numeric_limits<time_t>::max()) -
                                        static_cast<unsigned long long>(now);
        return std::to_string(left / 86400);
    };
    const time_t before = time(nullptr);
    const std::string text = expireText(std::numeric_limits<time_t>::max(), "x", "10.0.0.1");
    const time_t after = time(nullptr);
    // The days alone: the hours and minutes move with the clock.
    const std::string days = text.substr(0, text.find(','));
    EXPECT_TRUE(days == daysLeft(before) || days == daysLeft(after)) << text;
}

// Null arguments and failed reservation checks give their messages and leave
// the buffer as it was.
TEST_F(ModuleTest, RemainingTimeFailures)
{
    char text[1024] = "kept";
    EXPECT_EQ(getExpireTime(nullptr, 0, "a", "10.0.0.1"), -1);
    EXPECT_EQ(getExpireTime(text, 0, nullptr, "10.0.0.1"), -1);
    EXPECT_EQ(getExpireTime(text, 0, "a", nullptr), -1);
    EXPECT_EQ(countUnitMessages(LOG_ERR, "orvadhcp", "szExpireTime is null"), 1);
    EXPECT_EQ(countUnitMessages(LOG_ERR, "orvadhcp", "szMac is null"), 1);
    EXPECT_EQ(countUnitMessages(LOG_ERR, "orvadhcp", "szIP is null"), 1);

    EXPECT_EQ(getExpireTime(text, 0, "a", "not-an-address"), -1);
    EXPECT_STREQ(text, "kept");
    EXPECT_EQ(countUnitMessages(LOG_ERR, "orvadhcp", "check reserved list fail"), 1);

    // The static-host file cannot be created where a directory stands.
    root.remove(kStatic);
    mkdir(root.path(kStatic).c_str(), 0755);
    EXPECT_EQ(getExpireTime(text, 0, "a", "10.0.0.1"), -1);
    EXPECT_STREQ(text, "kept");
    EXPECT_EQ(countUnitMessages(LOG_ERR, "orvadhcp", "check reserved list fail"), 2);
}

// readClientList: the short form has no host name, the interface is cut to
// 15 characters and stripped, a line of three fields writes nothing.
TEST_F(ModuleTest, ReadClientListFields)
{
    struct Case {
        int line;
        std::string text;
        int result;
        const char* client;
        const char* address;
        const char* host;
        const char* ifName;
    };
    const Case cases[] = {
        {__LINE__, "1000 aa:bb:cc:dd:ee:ff 192.168.1.20 eth0\n", 0, "aa:bb:cc:dd:ee:ff", "192.168.1.20", "", "eth0"},
        {__LINE__, "1000 aa 192.168.1.20 host1 eth0\n", 0, "aa", "192.168.1.20", "host1", "eth0"},
        {__LINE__, "1000 aa 192.168.1.20 host1 an-interface-name-longer\n", 0, "aa", "192.168.1.20", "host1",
         "an-interface-na"},
        {__LINE__, "1000 aa 192.168.1.20 host1 \teth1\r\n", 0, "aa", "192.168.1.20", "host1", "eth1"},
        {__LINE__, "1000 aa 192.168.1.20 h eth0 extra fields\n", 0, "aa", "192.168.1.20", "h", "eth0"},
        // The address is cut to 45 characters, which leaves no valid address.
        {__LINE__, "1000 aa 2001:db8:0:0:0:0:0:1:ffff:ffff:ffff:ffff:ffff:ffff h e\n", -1, "aa",
         "2001:db8:0:0:0:0:0:1:ffff:ffff:ffff:ffff:ffff", "h", "e"},
        {__LINE__, "1000 aa 192.168.1.20\n", -1, "", "", "", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "line " << c.line);
        char client[1024] = "", address[46] = "", host[1024] = "", expire[1024] = "", ifName[16] = "";
        EXPECT_EQ(readClientList(client, address, host, expire, ifName, c.text.c_str()), c.result);
        EXPECT_STREQ(client, c.client);
        EXPECT_STREQ(address, c.address);
        EXPECT_STREQ(host, c.host);
        EXPECT_STREQ(ifName, c.ifName);
    }
    char client[1024], address[46], host[1024], expire[1024] = "", ifName[16];
    ASSERT_EQ(readClientList(client, address, host, expire, ifName, ("1000 aa 10.0.0.1 h e" + at(0)).c_str()), 0);
    EXPECT_STREQ(expire, "expired");
    ASSERT_EQ(readClientList(client, address, host, expire, ifName, (at(90061 + 20) + " aa 10.0.0.1 h e").c_str()),
              0);
    EXPECT_STREQ(expire, "1,1,1");
    ASSERT_EQ(readClientList(client, address, host, expire, ifName, "abc aa 10.0.0.1 h e"), 0);
    EXPECT_STREQ(expire, "expired");
}

// checkReservedList and the reservation index on files made to trip them:
// clients that begin longer clients, "dhcp-host=" inside a line, duplicate
// lines, IPv6, CR, NUL, lines and clients beyond 1023. Only the first line
// that holds "dhcp-host=" + client (for IPv6 "dhcp-host=id:" + client)
// counts, as far as a NUL and 1023 bytes of it go.
TEST_F(ModuleTest, ReservationChecksOnTrickyFiles)
{
    const std::string longClient(1100, 'c');
    const std::vector<std::string> files = {
        "dhcp-host=aa:bb:cc:dd:ee:ff0,pc,192.168.1.9,86400\n"
        "dhcp-host=aa:bb:cc:dd:ee:ff,pc1,192.168.1.10,86400\n"
        "dhcp-host=AA:BB:CC:DD:EE:01,pc2,192.168.1.11,86400\n"
        "dhcp-host=id:00:01,pc3,[2001:db8::10],86400\n"
        "dhcp-host=id:00:01:02,,[2001:db8::1],86400\n"
        "x dhcp-host=11:11,h,10.0.0.1,86400 dhcp-host=22:22,h,10.0.0.2,\n"
        "dhcp-host=33:33,10.0.0.3,10.0.0.4,86400\r\n"
        "dhcp-host=33:33,h,10.0.0.5,86400\n"
        "dhcp-host=44:44,h,10.0.0.6,86400",
        std::string("dhcp-host=55:55,h\0,10.0.0.7,86400\n", 34) + "dhcp-host=66:66," + std::string(1010, 'h') +
            ",10.0.0.8,86400\n" + "dhcp-host=" + longClient + ",h,10.0.0.9,86400\n" + "dhcp-host=id:" + longClient +
            ",h,[::1],86400\n" + "dhcp-host=,,10.0.0.10,\n",
        "",
    };
    struct Case {
        int line;
        size_t file;
        std::string address;
        std::string client;
        int want;
    };
    const Case cases[] = {
        // The first line that holds the client is the one of a longer client.
        {__LINE__, 0, "192.168.1.10", "aa:bb:cc:dd:ee:ff", 0},
        {__LINE__, 0, "192.168.1.9", "aa:bb:cc:dd:ee:ff", 1},
        {__LINE__, 0, "192.168.1.1", "aa:bb:cc:dd:ee:ff", 0},
        {__LINE__, 0, "192.168.1.10", "aa:bb:cc", 0},
        {__LINE__, 0, "192.168.1.11", "aa:bb:cc:dd:ee:01", 0}, // case counts
        {__LINE__, 0, "2001:db8::10", "00:01", 1},
        {__LINE__, 0, "2001:db8::1", "00:01", 0},
        {__LINE__, 0, "2001:db8::1", "00:01:02", 1},
        {__LINE__, 0, "2001:db8::10", "aa:bb:cc:dd:ee:ff", 0},
        // "dhcp-host=" anywhere in a line, twice in one.
        {__LINE__, 0, "10.0.0.1", "11:11", 1},
        {__LINE__, 0, "10.0.0.2", "22:22", 1},
        {__LINE__, 0, "10.0.0.1", "11:11,h", 1},
        // Of two lines of a client only the first counts, CR and all.
        {__LINE__, 0, "10.0.0.4", "33:33", 1},
        {__LINE__, 0, "10.0.0.3", "33:33", 1},
        {__LINE__, 0, "10.0.0.5", "33:33", 0},
        {__LINE__, 0, "10.0.0.6", "44:44", 1}, // the last line, without its line end
        {__LINE__, 0, "10.0.0.7", "55:55", 0},
        {__LINE__, 0, "10.0.0.10", "", 0},
        {__LINE__, 0, "not-an-address", "11:11", -1},
        {__LINE__, 0, "", "", -1},
        {__LINE__, 0, "86400", "aa:bb:cc:dd:ee:ff", -1},
        // The line ends at its NUL; lines and search texts are cut at 1023.
        {__LINE__, 1, "10.0.0.7", "55:55", 0},
        {__LINE__, 1, "10.0.0.8", "66:66", 0},
        {__LINE__, 1, "10.0.0.9", longClient, 0},
        {__LINE__, 1, "10.0.0.9", longClient.substr(0, 1013), 0},
        {__LINE__, 1, "::1", longClient, 0},
        {__LINE__, 1, "10.0.0.10", "", 0},
        {__LINE__, 1, "junk", "66:66", -1},
        {__LINE__, 2, "10.0.0.1", "11:11", 0},
        {__LINE__, 2, "2001:db8::1", "00:01:02", 0},
        {__LINE__, 2, "", "", -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "line " << c.line);
        root.write(kStatic, files[c.file]);
        orva::ReservationIndex index;
        EXPECT_EQ(checkReservedList(c.address.c_str(), c.client.c_str()), c.want);
        EXPECT_EQ(orva::findReservation(index, c.address.c_str(), c.client.c_str()), c.want);
    }
}

// Over many generated files, the index agrees with checkReservedList (which
// searches the file line by line) on every query, and a missing file is
// created empty on the first check.
TEST_F(ModuleTest, ReservationIndexAgreesOnGeneratedFiles)
{
    // Clients around 8 and 16 characters long as well: the index compares
    // those first bytes apart.
    const std::vector<std::string> clients = {"a",
                                              "a:b",
                                              "a:bb",
                                              "ab",
                                              "id:a",
                                              "A",
                                              "",
                                              "aa:bb:cc",
                                              "aa:bb:cc:dd:ee:",
                                              "aa:bb:cc:dd:ee:f",
                                              "aa:bb:cc:dd:ee:ff",
                                              "aa:bb:cc:dd:ee:ff:00"};
    const std::vector<std::string> addresses = {"10.0.0.1", "10.0.0.10", "2001:db8::1", "2001:db8::10", "1"};
    const std::vector<std::string> pieces = {"dhcp-host=", "id:", ",", "[", "]",
                                             "\r",         "h",   "=", " ", std::string(1, '\0')};
    std::mt19937 rng(5);
    const auto pick = [&](const std::vector<std::string>& from) { return from[rng() % from.size()]; };
    for (int round = 0; round < 600; ++round) {
        std::string file;
        const int lines = static_cast<int>(rng() % 6);
        for (int i = 0; i < lines; ++i) {
            std::string line;
            const int parts = static_cast<int>(rng() % 8);
            for (int p = 0; p < parts; ++p)
                line += rng() % 2 == 0 ? pick(pieces) : rng() % 2 == 0 ? pick(clients) : pick(addresses);
            file += line + (rng() % 8 == 0 ? "" : "\n");
        }
        root.write(kStatic, file);
        orva::ReservationIndex index;
        for (int q = 0; q < 20; ++q) {
            const std::string address = pick(addresses);
            const std::string client = pick(clients);
            SCOPED_TRACE(testing::Message() << "round " << round << " file [" << file << "] address " << address
                                            << " client " << client);
            ASSERT_EQ(orva::findReservation(index, address.c_str(), client.c_str()),
                      checkReservedList(address.c_str(), client.c_str()));
        }
    }

    root.remove(kStatic);
    orva::ReservationIndex index;
    EXPECT_EQ(orva::findReservation(index, "10.0.0.1", "a"), 0);
    EXPECT_TRUE(root.exists(kStatic));
    EXPECT_EQ(root.read(kStatic), "");

    mkdir(root.path("/etc/dhcpd/blocked").c_str(), 0755);
    root.remove(kStatic);
    mkdir(root.path(kStatic).c_str(), 0755);
    orva::ReservationIndex blocked;
    EXPECT_EQ(orva::findReservation(blocked, "10.0.0.1", "a"), -1);
    EXPECT_EQ(orva::findReservation(blocked, "junk", "a"), -1);
}

// The one-go removal plan leaves what removal after removal leaves, and
// stops at the same pattern, on generated lines full of containment.
TEST(LineRemovalTest, PlanMatchesRemovalAfterRemoval)
{
    const std::vector<std::string> tokens = {"1", "10", "0", "a", "aa", "1.2.3.4", "1.2.3.40", "", "\t"};
    std::mt19937 rng(11);
    int stopped = 0;
    for (int round = 0; round < 3000; ++round) {
        std::vector<std::string> lineText;
        const int n = 1 + static_cast<int>(rng() % 7);
        for (int i = 0; i < n; ++i) {
            std::string line;
            const int fields = 1 + static_cast<int>(rng() % 6);
            for (int f = 0; f < fields; ++f)
                line += (f > 0 ? " " : "") + tokens[rng() % tokens.size()];
            if (i + 1 < n || rng() % 2 == 0)
                line += "\n";
            lineText.push_back(line);
        }
        std::vector<std::string> patternText;
        const int k = static_cast<int>(rng() % 5);
        for (int i = 0; i < k; ++i) {
            std::string p = lineText[rng() % lineText.size()];
            // Mostly whole lines as the pass strips them, sometimes a part.
            size_t begin = 0, end = p.size();
            while (begin < end && isspace(static_cast<unsigned char>(p[begin])))
                ++begin;
            while (end > begin && isspace(static_cast<unsigned char>(p[end - 1])))
                --end;
            p = p.substr(begin, end - begin);
            if (rng() % 3 == 0 && !p.empty())
                p = p.substr(rng() % p.size());
            patternText.push_back(p);
        }
        const std::vector<std::string_view> lines(lineText.begin(), lineText.end());
        const std::vector<std::string_view> patterns(patternText.begin(), patternText.end());
        const orva::LineRemovalPlan fast = orva::planLineRemovals(lines, patterns);
        const orva::LineRemovalPlan literal = referenceRemovals(lines, patterns);
        SCOPED_TRACE(testing::Message() << "round " << round);
        ASSERT_EQ(fast.removed, literal.removed);
        ASSERT_EQ(fast.removedCount, literal.removedCount);
        ASSERT_EQ(fast.failedPattern, literal.failedPattern);
        stopped += literal.failedPattern != static_cast<size_t>(-1) ? 1 : 0;
    }
    EXPECT_GT(stopped, 100);
}

// The worked cases of the pass: the grace hour, reserved leases kept,
// short lines kept, the temporary copy gone.
TEST_F(ModuleTest, ExpiryPassRemovesLeasesOverForAnHour)
{
    root.write(kStatic, "dhcp-host=aa:aa,res,10.0.0.5,86400\n");
    const std::string log = at(-3590) + " a1 10.0.0.1 h eth0\n" +  // ended less than an hour ago
                            at(-3600) + " a2 10.0.0.2 h eth0\n" +  // an hour ago
                            at(-90000) + " a3 10.0.0.3 h eth0\n" + //
                            "0 a4 10.0.0.4 h eth0\n" +             //
                            "0 aa:aa 10.0.0.5 res eth0\n" +        // reserved
                            "abc a6 10.0.0.6  eth0\n" +            //
                            at(5000) + " a7 10.0.0.7 h eth0\n" +   //
                            "0 a8 10.0.0.8\n";                     // three fields
    root.write(kLog, log);
    root.write(kTmp, "left over\n");
    EXPECT_EQ(ORVADHCPRemoveExpiredLease(), 0) << orva_test::logText();
    const std::string kept = root.read(kLog);
    EXPECT_NE(kept.find(" a1 10.0.0.1 h eth0\n"), std::string::npos);
    EXPECT_EQ(kept.find(" a2 "), std::string::npos);
    EXPECT_EQ(kept.find(" a3 "), std::string::npos);
    EXPECT_EQ(kept.find(" a4 "), std::string::npos);
    EXPECT_NE(kept.find("0 aa:aa 10.0.0.5 res eth0\n"), std::string::npos);
    EXPECT_EQ(kept.find(" a6 "), std::string::npos);
    EXPECT_NE(kept.find(" a7 10.0.0.7 h eth0\n"), std::string::npos);
    EXPECT_NE(kept.find("0 a8 10.0.0.8\n"), std::string::npos);
    EXPECT_EQ(std::count(kept.begin(), kept.end(), '\n'), 4);
    EXPECT_FALSE(root.exists(kTmp));
    EXPECT_TRUE(orva_test::capturedLog().empty()) << orva_test::logText();

    root.write(kLog, "");
    EXPECT_EQ(ORVADHCPRemoveExpiredLease(), 0);
    EXPECT_EQ(root.read(kLog), "");
}

// The grace boundary to the second: ended 3599 seconds ago stays, 3600 goes.
// A run across a change of second proves nothing and is repeated.
TEST_F(ModuleTest, ExpiryPassGraceBoundary)
{
    root.write(kStatic, "");
    for (int attempt = 0; attempt < 50; ++attempt) {
        const time_t before = time(nullptr);
        const std::string stays = std::to_string(before - 3599) + " a 10.0.0.1 h eth0\n";
        const std::string goes = std::to_string(before - 3600) + " b 10.0.0.2 h eth0\n";
        root.write(kLog, stays + goes);
        ASSERT_EQ(ORVADHCPRemoveExpiredLease(), 0);
        if (time(nullptr) != before)
            continue;
        EXPECT_EQ(root.read(kLog), stays);
        return;
    }
    FAIL() << "the clock changed second during every attempt";
}

// When the reservation check cannot run, every record stays with its
// message; a missing log fails the pass; no copy is left either way.
TEST_F(ModuleTest, ExpiryPassFailures)
{
    mkdir(root.path(kStatic).c_str(), 0755);
    const std::string log = "0 a1 10.0.0.1 h eth0\nexpired a2 10.0.0.2 h eth0\n";
    root.write(kLog, log);
    EXPECT_EQ(ORVADHCPRemoveExpiredLease(), 0);
    EXPECT_EQ(root.read(kLog), log);
    EXPECT_EQ(countUnitMessages(LOG_ERR, "orvadhcp", "check reserved list fail"), 2);
    EXPECT_EQ(countUnitMessages(LOG_ERR, kUnit, "Calculating expired time failed."), 2);
    EXPECT_FALSE(root.exists(kTmp));

    orva_test::clearLog();
    root.remove(kLog);
    EXPECT_EQ(ORVADHCPRemoveExpiredLease(), -1);
    EXPECT_EQ(countUnitMessages(LOG_ERR, kUnit, "Can not open DHCP lease file"), 1);
    EXPECT_EQ(countUnitMessages(LOG_ERR, kUnit, "Generating temporary lease file failed"), 1);
    EXPECT_FALSE(root.exists(kTmp));
}

// Every line that contains an expired record goes, also a live one; a
// removal that finds its record gone already fails the pass, the removals
// before it done.
TEST_F(ModuleTest, ExpiryPassRemovesByContainment)
{
    root.write(kStatic, "");
    const std::string live = at(100000);
    root.write(kLog, "100 aa 10.0.0.1 \n" + live + "100 aa 10.0.0.10 h eth0\n" + live + " bb 10.0.0.2 h eth0\n");
    EXPECT_EQ(ORVADHCPRemoveExpiredLease(), 0) << orva_test::logText();
    EXPECT_EQ(root.read(kLog), live + " bb 10.0.0.2 h eth0\n");

    root.write(kLog, "5 aa 10.0.0.3 h eth0\n" + live + " bb 10.0.0.2 h eth0\n5 aa 10.0.0.3 h eth0\n" + live +
                         " cc 10.0.0.4 h eth0\n7 dd 10.0.0.5 h eth0\n");
    EXPECT_EQ(ORVADHCPRemoveExpiredLease(), -1);
    EXPECT_EQ(root.read(kLog), live + " bb 10.0.0.2 h eth0\n" + live + " cc 10.0.0.4 h eth0\n7 dd 10.0.0.5 h eth0\n");
    const std::vector<std::string> messages = comparableMessages();
    ASSERT_EQ(messages.size(), 1u) << orva_test::logText();
    EXPECT_EQ(messages[0], "3 orvadhcp_remove_expired_lease Remove expired lease failed 5 aa 10.0.0.3 h eth0 "
                           "ORVADHCPRemoveExpiredLease(N)");
    EXPECT_FALSE(root.exists(kTmp));
}

// The pass leaves the same log, result and messages as the literal pass on
// tricky hand-made logs.
TEST_F(ModuleTest, ExpiryPassMatchesTheLiteralPassOnTrickyLogs)
{
    const std::string old = at(-7200);
    const std::string live = at(7200);
    const std::string hosts = "dhcp-host=aa,h,10.0.0.1,86400\n"
                              "dhcp-host=id:00:01,h,[2001:db8::1],86400\n"
                              "dhcp-host=aa:bb,h,10.0.0.20,86400\n";
    const std::vector<std::string> logs = {
        // A client that begins a longer reserved one is reserved by its line.
        old + " a 10.0.0.20 h eth0\n" + old + " aa:b 10.0.0.20 h eth0\n" + old + " aa 10.0.0.1 h eth0\n",
        // Duplicates: the second removal finds nothing.
        old + " x 10.0.0.3 h eth0\n" + live + " y 10.0.0.4 h eth0\n" + old + " x 10.0.0.3 h eth0\n",
        // A contained record: the shorter one takes the longer one with it.
        "1 x 10.0.0.3\t \n" + live + " 1 x 10.0.0.3\t h eth0\n1 x 10.0.0.3\t h eth0.5\n",
        // IPv6, with and without reservation; a bad address is not worked out.
        old + " 00:01 2001:db8::1 h eth0\n" + old + " 00:02 2001:db8::1 h eth0\n" + old +
            " 00:01 2001:db8::10 h eth0\n" + old + " zz nope h eth0\n",
        // Leading white space, CR, NUL, no final line end.
        "  10.0.0.7 h eth0\n" + old + " q 10.0.0.8 h eth0\r\n" + std::string("0 n 10.0.0.9 h e\0rest\n", 22) + old +
            " q 10.0.0.11 h eth0",
        // Only the address is left once stripped: it is found in longer addresses.
        "  10.0.0.2 \n" + live + " k 10.0.0.21 h eth0\n" + live + " k 10.0.0.2 h eth0\n" + live + " k 10.0.0.3 h e\n",
        "",
    };
    for (size_t i = 0; i < logs.size(); ++i) {
        SCOPED_TRACE(testing::Message() << "log " << i);
        expectPassMatchesReference(root, logs[i], &hosts);
    }
    SCOPED_TRACE("no static-host file");
    expectPassMatchesReference(root, logs[0], nullptr);
}

// The same on generated logs: fields drawn from a few values that contain
// one another, some reserved, some records short or damaged.
TEST_F(ModuleTest, ExpiryPassMatchesTheLiteralPassOnGeneratedLogs)
{
    const std::vector<std::string> expiries = {at(-7200),
                                               at(-100000),
                                               at(7200),
                                               "0",
                                               "1",
                                               "10",
                                               "abc",
                                               "expired",
                                               "",
                                               "4102444800",
                                               "99999999999999999999",
                                               "-99999999999999999999"};
    const std::vector<std::string> clients = {"a", "aa", "a:b", "00:01", ""};
    const std::vector<std::string> addresses = {"10.0.0.1",     "10.0.0.10", "10.0.0.100", "2001:db8::1",
                                                "2001:db8::10", "bad",       "a"};
    const std::vector<std::string> tails = {"h eth0", "eth0", "h eth0.5", " eth0", "h", "", "\t", "h eth0 x"};
    const std::string hosts = "dhcp-host=a,h,10.0.0.10,86400\n"
                              "dhcp-host=aa,h,10.0.0.1,86400\n"
                              "dhcp-host=id:00:01,h,[2001:db8::10],86400\n";
    std::mt19937 rng(7);
    const auto pick = [&](const std::vector<std::string>& from) { return from[rng() % from.size()]; };
    int failedPasses = 0;
    int changedLogs = 0;
    for (int round = 0; round < 150; ++round) {
        std::vector<std::string> lines;
        const int n = static_cast<int>(rng() % 9);
        for (int i = 0; i < n; ++i) {
            if (!lines.empty() && rng() % 6 == 0) {
                lines.push_back(lines[rng() % lines.size()]);
                continue;
            }
            lines.push_back(pick(expiries) + " " + pick(clients) + " " + pick(addresses) + " " + pick(tails) +
                            (rng() % 10 == 0 ? "" : "\n"));
        }
        std::string log;
        for (const std::string& l : lines)
            log += l.back() == '\n' ? l : l + "\n";
        if (!log.empty() && rng() % 4 == 0)
            log.pop_back();
        SCOPED_TRACE(testing::Message() << "round " << round << "\n" << log);
        const PassOutcome outcome = expectPassMatchesReference(root, log, &hosts);
        failedPasses += outcome.result != 0 ? 1 : 0;
        changedLogs += outcome.log != log ? 1 : 0;
        if (HasFailure())
            break;
    }
    // The generated logs reach both the removals and the failing removal.
    EXPECT_GT(failedPasses, 10);
    EXPECT_GT(changedLogs, 50);
}
