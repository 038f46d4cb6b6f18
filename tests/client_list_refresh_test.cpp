// The client list's refresh in one pass, and skipped when nothing changed:
// every call answers and leaves what the update, then the expiry pass, then
// a listing by readClientList answer and leave, each on its own.
#include "module_test.h"

#include "lease/lease_log.h"
#include "lease_log_support.h"
#include "olibc.h"

#include <syslog.h>

#include <random>
#include <string>
#include <vector>

using orva_test::FakeLeaseClock;
using orva_test::ModuleTest;
using orva_test::kLeases;
using orva_test::kLog;
using orva_test::kStatic;

namespace {

constexpr const char* kApi = "ORVA.Core.Network.DHCPServer.ClientList";
constexpr const char* kState = "/etc/dhcpd/dhcpd-leases.log.state";

struct Outcome {
    bool error = false;
    Json::Value body;
    std::string log;
    bool staticExists = false;
    std::vector<std::string> messages;
};

void expectSame(const Outcome& call, const Outcome& reference, bool sameMessages)
{
    EXPECT_EQ(call.error, reference.error);
    EXPECT_EQ(call.body, reference.body) << call.body.toStyledString() << reference.body.toStyledString();
    EXPECT_EQ(call.log, reference.log);
    EXPECT_EQ(call.staticExists, reference.staticExists);
    if (sameMessages) {
        EXPECT_EQ(call.messages, reference.messages);
    }
}

Outcome callClientList(const orva_test::TestRoot& root, int version)
{
    orva_test::clearLog();
    Json::Value params(Json::objectValue);
    params["ifname"] = "eth0";
    const orva_test::ApiReply reply = orva_test::callApi(kApi, version, "list", params);
    Outcome o;
    o.error = reply.error;
    o.body = reply.body;
    o.log = root.read(kLog);
    o.staticExists = root.exists(kStatic);
    o.messages = orva_test::loggedMessages();
    return o;
}

Json::Value entryOf(const char* key, const char* client, const char* address, const char* host, const char* expire,
                    size_t shown)
{
    Json::Value entry(Json::objectValue);
    entry[key] = std::string(client).substr(0, shown);
    entry["ip"] = std::string(address).substr(0, shown);
    entry["hostname"] = host;
    if (expire[0] != '\0')
        entry["expire"] = expire;
    return entry;
}

// The steps one after another through the platform's entry points, and the
// listing line by line through readClientList.
Outcome referenceClientList(const orva_test::TestRoot& root, int version)
{
    static constexpr const char* kLogUnit = "dhcp_base";
    orva_test::clearLog();
    Outcome o;
    o.error = true;
    if (ORVADHCPUpdateLease() != 0) {
        syslog(LOG_ERR, "%s:%d Updating leasetime failed", kLogUnit, __LINE__);
        o.body["desc"] = "updating leasetime failed";
    } else if (ORVADHCPRemoveExpiredLease() != 0) {
        syslog(LOG_ERR, "%s:%d Cannot remove expired lease", kLogUnit, __LINE__);
        o.body["desc"] = "cannot remove expired lease";
    } else {
        o.error = false;
        Json::Value ipv4(Json::arrayValue);
        Json::Value ipv6(Json::arrayValue);
        const std::string log = root.read(kLog);
        size_t start = 0;
        while (start < log.size()) {
            const size_t end = log.find('\n', start) == std::string::npos ? log.size() : log.find('\n', start) + 1;
            const std::string line = log.substr(start, end - start);
            start = end;
            char client[1024] = "", address[46] = "", host[1024] = "", expire[1024] = "", ifName[16] = "";
            readClientList(client, address, host, expire, ifName, line.c_str());
            if (std::string(ifName) != "eth0")
                continue;
            if (version == 1 && BlOLIBIsIpAddr(address) != 0)
                ipv4.append(entryOf("mac", client, address, host, expire, 20));
            if (version == 2 && BlOLIBIsIpAddr(address) == 1)
                ipv4.append(entryOf("clid", client, address, host, expire, 20));
            else if (version == 2 && BlOLIBIsv6IpAddrValid(address) == 1)
                ipv6.append(entryOf("clid", client, address, host, expire, std::string::npos));
        }
        if (version == 1) {
            o.body["clientList"] = ipv4;
        } else {
            o.body["clientList"]["ipv4"] = ipv4;
            o.body["clientList"]["ipv6"] = ipv6;
        }
    }
    o.log = root.read(kLog);
    o.staticExists = root.exists(kStatic);
    o.messages = orva_test::loggedMessages();
    return o;
}

// The files of a call, to run the same call twice from them.
struct Files {
    std::vector<std::pair<std::string, std::string>> present;
};

Files snapshot(const orva_test::TestRoot& root)
{
    Files f;
    for (const char* path : {kLog, kLeases, kStatic, kState}) {
        if (root.exists(path))
            f.present.emplace_back(path, root.read(path));
    }
    return f;
}

void restore(const orva_test::TestRoot& root, const Files& f)
{
    for (const char* path : {kLog, kLeases, kStatic, kState})
        root.remove(path);
    for (const auto& [path, content] : f.present)
        root.write(path, content);
}

// Generated lease files: fields drawn from a few values that contain one
// another, expiries around now (and a few far off), reserved clients,
// damaged, long and unreadable lines, dnsmasq's file holding some of the
// addresses and its "duid" line.
struct Generator {
    std::mt19937 rng;
    const FakeLeaseClock& clock;

    template <typename T>
    const T& pick(const std::vector<T>& from)
    {
        return from[rng() % from.size()];
    }

    std::string expiry()
    {
        const std::vector<long long> offsets = {-100000, -7200, -3601, -3600, -3599, -600, 0, 59, 600, 7200, 90061};
        if (rng() % 12 == 0)
            return pick(std::vector<std::string>{"0", "abc", "-1", "4102444800", "99999999999999999999"});
        return clock.at(pick(offsets));
    }

    std::string log()
    {
        const std::vector<std::string> clients = {"a", "aa", "a:b", "00:01", "aa:bb:cc:dd:ee:ff"};
        const std::vector<std::string> addresses = {"10.0.0.1",    "10.0.0.10",    "10.0.0.100",
                                                    "2001:db8::1", "2001:db8::10", "bad"};
        const std::vector<std::string> tails = {
            "h eth0",  "eth0", "h eth0.5", " eth0", "h eth1", "h eth0\r", std::string(1100, 'h') + " eth0",
            "h eth0 x"};
        std::string text;
        const int n = static_cast<int>(rng() % 12);
        for (int i = 0; i < n; ++i) {
            if (rng() % 15 == 0) {
                text += std::string("\0\0", 2) + "5 z 10.0.0.9 h eth0\n";
                continue;
            }
            text += expiry() + " " + pick(clients) + " " + pick(addresses) + " " + pick(tails) + "\n";
        }
        return text;
    }

    std::string leases(const std::string& log)
    {
        std::string text = rng() % 2 == 0 ? "duid 00:01:00:01:aa:bb\n" : "";
        for (const std::string address : {"10.0.0.1", "10.0.0.10", "10.0.0.100", "2001:db8::1", "2001:db8::10"}) {
            if (log.find(" " + address + " ") != std::string::npos && rng() % 2 == 0)
                text += expiry() + " x " + address + " * 01:x\n";
        }
        return text;
    }

    std::string hosts()
    {
        return pick(
            std::vector<std::string>{"", "dhcp-host=aa,h,10.0.0.10,86400\n",
                                     "dhcp-host=a,h,10.0.0.1,86400\ndhcp-host=id:00:01,h,[2001:db8::10],86400\n"});
    }
};

// One call from the files as they are, against the reference on the same
// files without the state; the call's files stay for the next step. Yields
// whether the call skipped the refresh, which it tells by not logging what
// dnsmasq's "duid" line makes every refresh log.
bool expectStepMatches(const orva_test::TestRoot& root, int version)
{
    const Files before = snapshot(root);
    const bool duid = root.read(kLeases).find("duid") != std::string::npos;
    const Outcome call = callClientList(root, version);
    const Files after = snapshot(root);
    restore(root, before);
    root.remove(kState);
    const Outcome reference = referenceClientList(root, version);
    bool skipped = false;
    if (duid) {
        skipped = true;
        for (const std::string& m : call.messages)
            skipped = skipped && m.find("Spliting failed") == std::string::npos;
    }
    // A skipped refresh tells nothing about the files it did not read.
    expectSame(call, reference, !skipped);
    restore(root, after);
    return skipped;
}

} // namespace

// On generated files, a chain of calls with changes between them: the
// same files, time going on (across the end of a grace hour, and past 2038),
// dnsmasq renewing a lease, the writer appending, a reservation changing.
TEST_F(ModuleTest, ClientListMatchesTheStepsOneByOne)
{
    FakeLeaseClock clock(1798000000);
    root.write("/etc/dhcpd/dhcpd.info", "enable=\"yes\"\n");
    Generator gen{std::mt19937(3), clock};
    int skipped = 0;
    for (int round = 0; round < 120; ++round) {
        clock.set(round % 2 == 0 ? 1798000000 : 2200000000);
        const std::string log = gen.log();
        root.write(kLog, log);
        root.write(kLeases, gen.leases(log));
        root.write(kStatic, gen.hosts());
        root.remove(kState);
        const int version = 1 + static_cast<int>(gen.rng() % 2);
        for (int step = 0; step < 6; ++step) {
            SCOPED_TRACE(testing::Message() << "round " << round << " step " << step << "\n"
                                            << root.read(kLog) << "--- dnsmasq\n"
                                            << root.read(kLeases));
            skipped += expectStepMatches(root, version) ? 1 : 0;
            if (HasFailure())
                return;
            switch (gen.rng() % 6) {
            case 0:
                break;
            case 1:
                clock.set(clock.now() + gen.pick(std::vector<long long>{1, 59, 3600, 7201, 200000}));
                break;
            case 2:
                root.write(kLeases, gen.leases(root.read(kLog)));
                break;
            case 3:
                root.write(kLog, root.read(kLog) + gen.log());
                break;
            case 4:
                root.write(kStatic, gen.hosts());
                break;
            default:
                root.write(kLeases, root.read(kLeases) + "duid 00:01\n");
                break;
            }
        }
    }
    // The chains reach the skipped refresh often.
    EXPECT_GT(skipped, 50);
}

// Nothing changed: the second call skips the refresh and writes nothing; a
// change of any of the three files, or a lease reaching the end of its
// grace hour, brings the full refresh back.
TEST_F(ModuleTest, ClientListSkipsTheRefreshOnlyWhileNothingChanged)
{
    FakeLeaseClock clock(2200000000);
    root.write("/etc/dhcpd/dhcpd.info", "enable=\"yes\"\n");
    root.write(kStatic, "dhcp-host=bb,h,10.0.0.2,86400\n");
    root.write(kLog, clock.at(-3000) + " aa 10.0.0.1 h eth0\n" + clock.at(-90000) + " bb 10.0.0.2 h eth0\n");
    root.write(kLeases, "duid 00:01:00:01\n");
    const auto refreshed = [&] {
        orva_test::clearLog();
        Json::Value params(Json::objectValue);
        params["ifname"] = "eth0";
        EXPECT_FALSE(orva_test::callApi(kApi, 1, "list", params).error);
        return orva_test::logged(LOG_WARNING, "Spliting failed");
    };
    EXPECT_TRUE(refreshed());
    ASSERT_TRUE(root.exists(kState));
    const std::string log = root.read(kLog);
    EXPECT_FALSE(refreshed());
    EXPECT_FALSE(refreshed());
    EXPECT_EQ(root.read(kLog), log);

    clock.set(clock.now() + 599); // aa ends its grace hour at 600
    EXPECT_FALSE(refreshed());
    clock.set(clock.now() + 1);
    EXPECT_TRUE(refreshed());
    EXPECT_EQ(root.read(kLog), clock.at(-90600) + " bb 10.0.0.2 h eth0\n");
    EXPECT_FALSE(refreshed());

    root.write(kStatic, "dhcp-host=cc,h,10.0.0.3,86400\n");
    EXPECT_TRUE(refreshed());
    EXPECT_EQ(root.read(kLog), "");
    root.write(kLog, clock.at(100) + " cc 10.0.0.3 h eth0\n");
    EXPECT_TRUE(refreshed());
    EXPECT_FALSE(refreshed());
    root.write(kLeases, "duid 00:01:00:01\n" + clock.at(200) + " cc 10.0.0.3 * 01:cc\n");
    EXPECT_TRUE(refreshed());
    EXPECT_EQ(root.read(kLog), clock.at(200) + " cc 10.0.0.3 h eth0\n");
    EXPECT_FALSE(refreshed());
    root.write(kState, "something else\n");
    EXPECT_TRUE(refreshed());
}
