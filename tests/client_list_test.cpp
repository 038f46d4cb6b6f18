// The client-list API: the lease log brought up to date and pruned, then the
// clients of one interface with their remaining time.
#include "module_test.h"

#include "lease_log_support.h"

#include <sys/stat.h>
#include <sys/wait.h>
#include <syslog.h>
#include <unistd.h>

#include <atomic>
#include <ctime>
#include <string>
#include <thread>
#include <vector>

using orva_test::callApi;
using orva_test::countUnitMessages;
using orva_test::ModuleTest;
using orva_test::kLog;
using orva_test::kLeases;
using orva_test::kStatic;
using orva_test::kTmp;
using orva_test::kLock;
using orva_test::at;
using orva_test::parseJson;

namespace {

constexpr const char* kApi = "ORVA.Core.Network.DHCPServer.ClientList";

Json::Value ifname(const std::string& name)
{
    Json::Value params(Json::objectValue);
    params["ifname"] = name;
    return params;
}

void switchOn(const orva_test::TestRoot& root, bool on = true)
{
    root.write("/etc/dhcpd/dhcpd.info", std::string("enable=\"") + (on ? "yes" : "no") + "\"\n");
}

void expectError(const orva_test::ApiReply& reply, int code, const char* desc)
{
    EXPECT_TRUE(reply.reached);
    EXPECT_TRUE(reply.error);
    EXPECT_EQ(reply.code, code);
    EXPECT_EQ(reply.replies, 1);
    Json::Value body(Json::objectValue);
    body["desc"] = desc;
    EXPECT_EQ(reply.body, body);
}

} // namespace

// With the service off both versions answer an empty list and no file is
// read, created or changed.
TEST_F(ModuleTest, ClientListWithTheServiceOff)
{
    switchOn(root, false);
    const std::string log = "0 aa 10.0.0.1 h eth0\n";
    root.write(kLog, log);
    root.write(kLeases, "5 aa 10.0.0.1 h 01:aa\n");
    const orva_test::ApiReply v1 = callApi(kApi, 1, "list", ifname("eth0"));
    const orva_test::ApiReply v2 = callApi(kApi, 2, "list", ifname("eth0"));
    EXPECT_FALSE(v1.error);
    EXPECT_EQ(v1.body, parseJson(R"({"clientList": []})"));
    EXPECT_FALSE(v2.error);
    EXPECT_EQ(v2.body, parseJson(R"({"clientList": {"ipv4": [], "ipv6": []}})"));
    EXPECT_EQ(root.read(kLog), log);
    EXPECT_FALSE(root.exists(kStatic));
    EXPECT_FALSE(root.exists(kLock));

    root.remove("/etc/dhcpd/dhcpd.info");
    EXPECT_EQ(callApi(kApi, 1, "list", ifname("eth0")).body, parseJson(R"({"clientList": []})"));
    EXPECT_EQ(root.read(kLog), log);
}

// "ifname" missing, empty or not a string: 4302, whether the service is on
// or not, and nothing is touched.
TEST_F(ModuleTest, ClientListRefusesABadInterfaceName)
{
    switchOn(root);
    root.write(kLog, "0 aa 10.0.0.1 h eth0\n");
    root.write(kLeases, "");
    const char* params[] = {"{}",
                            R"({"ifname": ""})",
                            R"({"ifname": 5})",
                            R"({"ifname": null})",
                            R"({"ifname": ["eth0"]})",
                            R"({"ifname": {"a": 1}})",
                            "[]",
                            "\"eth0\""};
    for (const char* p : params) {
        for (int version : {1, 2}) {
            SCOPED_TRACE(testing::Message() << p << " version " << version);
            expectError(callApi(kApi, version, "list", parseJson(p)), 4302, "bad interface name");
        }
    }
    EXPECT_EQ(countUnitMessages(LOG_ERR, "dhcp_base", "bad interface name"), 16);
    EXPECT_EQ(root.read(kLog), "0 aa 10.0.0.1 h eth0\n");
    EXPECT_FALSE(root.exists(kLock));
}

// Versions 1 and 2 over one log: dnsmasq's expiry taken, the expired lease
// pruned, the reserved one unlimited, IPv6 only in version 2, interface
// names matched in full, the client and IPv4 address cut to 20.
TEST_F(ModuleTest, ClientListBothVersions)
{
    switchOn(root);
    root.write(kStatic, "dhcp-host=aa:aa:aa:aa:aa:01,res,192.168.1.5,86400\n"
                        "dhcp-host=id:00:01:00:01:aa:03,,[2001:db8::3],86400\n");
    const std::string longMac = "01:02:03:04:05:06:07:08:09";
    root.write(kLog, at(-100000) + " aa:aa:aa:aa:aa:02 192.168.1.9 gone eth0\n" +     // over for more than an hour
                         at(-600) + " aa:aa:aa:aa:aa:03 192.168.1.10 recent eth0\n" + //
                         "0 aa:aa:aa:aa:aa:01 192.168.1.5 res eth0\n" +               //
                         "1 aa:aa:aa:aa:aa:04 192.168.1.20 eth0\n" +                  // dnsmasq renews it
                         at(90061 + 40) + " " + longMac + " 192.168.1.100 long eth0\n" + at(90061 + 40) +
                         " aa:aa:aa:aa:aa:05 192.168.1.30 vlan eth0.5\n" + at(90061 + 40) +
                         " aa:aa:aa:aa:aa:06 192.168.1.31 other eth1\n" +
                         "0 00:01:00:01:aa:03 2001:db8::3 v6res eth0\n" + at(7200 + 40) +
                         " 00:01:00:01:aa:04:00:01:00:01:aa:04 2001:db8::4 v6 eth0\n");
    root.write(kLeases, at(2 * 86400 + 3 * 3600 + 4 * 60 + 40) + " aa:aa:aa:aa:aa:04 192.168.1.20 * 01:aa\n");

    const orva_test::ApiReply v1 = callApi(kApi, 1, "list", ifname("eth0"));
    ASSERT_FALSE(v1.error) << orva_test::logText();
    EXPECT_EQ(v1.body, parseJson(R"({"clientList": [
        {"mac": "aa:aa:aa:aa:aa:03", "ip": "192.168.1.10", "hostname": "recent", "expire": "expired"},
        {"mac": "01:02:03:04:05:06:07", "ip": "192.168.1.100", "hostname": "long", "expire": "1,1,1"},
        {"mac": "aa:aa:aa:aa:aa:04", "ip": "192.168.1.20", "hostname": "", "expire": "2,3,4"},
        {"mac": "aa:aa:aa:aa:aa:01", "ip": "192.168.1.5", "hostname": "res", "expire": "unlimited"}]})"));

    const orva_test::ApiReply v2 = callApi(kApi, 2, "list", ifname("eth0"));
    ASSERT_FALSE(v2.error) << orva_test::logText();
    EXPECT_EQ(v2.body, parseJson(R"({"clientList": {"ipv4": [
        {"clid": "aa:aa:aa:aa:aa:03", "ip": "192.168.1.10", "hostname": "recent", "expire": "expired"},
        {"clid": "01:02:03:04:05:06:07", "ip": "192.168.1.100", "hostname": "long", "expire": "1,1,1"},
        {"clid": "aa:aa:aa:aa:aa:04", "ip": "192.168.1.20", "hostname": "", "expire": "2,3,4"},
        {"clid": "aa:aa:aa:aa:aa:01", "ip": "192.168.1.5", "hostname": "res", "expire": "unlimited"}],
        "ipv6": [
        {"clid": "00:01:00:01:aa:03", "ip": "2001:db8::3", "hostname": "v6res", "expire": "unlimited"},
        {"clid": "00:01:00:01:aa:04:00:01:00:01:aa:04", "ip": "2001:db8::4", "hostname": "v6", "expire": "0,2,0"}]}})"));

    EXPECT_EQ(callApi(kApi, 1, "list", ifname("eth0.5")).body["clientList"].size(), 1u);
    EXPECT_EQ(callApi(kApi, 2, "list", ifname("eth1")).body["clientList"]["ipv4"].size(), 1u);
    EXPECT_EQ(callApi(kApi, 1, "list", ifname("eth")).body, parseJson(R"({"clientList": []})"));
    EXPECT_EQ(callApi(kApi, 2, "list", ifname("nosuch")).body,
              parseJson(R"({"clientList": {"ipv4": [], "ipv6": []}})"));

    const std::string log = root.read(kLog);
    EXPECT_EQ(log.find("192.168.1.9 "), std::string::npos);
    EXPECT_NE(log.find("0 aa:aa:aa:aa:aa:01 192.168.1.5 res eth0\n"), std::string::npos);
    EXPECT_FALSE(root.exists(kTmp));
    EXPECT_TRUE(orva_test::capturedLog().empty()) << orva_test::logText();
}

// A lease whose remaining time cannot be worked out is listed without
// "expire", and stays in the log.
TEST_F(ModuleTest, ClientListWithoutRemainingTime)
{
    switchOn(root);
    mkdir(root.path(kStatic).c_str(), 0755);
    root.write(kLog, "0 aa 10.0.0.1 h eth0\n");
    root.write(kLeases, "");
    const orva_test::ApiReply reply = callApi(kApi, 1, "list", ifname("eth0"));
    ASSERT_FALSE(reply.error);
    EXPECT_EQ(reply.body, parseJson(R"({"clientList": [{"mac": "aa", "ip": "10.0.0.1", "hostname": "h"}]})"));
    EXPECT_EQ(root.read(kLog), "0 aa 10.0.0.1 h eth0\n");
}

// The failure replies: no dnsmasq lease file, and an expiry pass whose
// removal finds its record gone (a shorter expired record took it along).
TEST_F(ModuleTest, ClientListFailures)
{
    switchOn(root);
    root.write(kLog, "0 aa 10.0.0.1 h eth0\n");
    expectError(callApi(kApi, 1, "list", ifname("eth0")), 4300, "updating leasetime failed");
    EXPECT_EQ(countUnitMessages(LOG_ERR, "dhcp_base", "Updating leasetime failed"), 1);
    EXPECT_EQ(root.read(kLog), "0 aa 10.0.0.1 h eth0\n");

    root.write(kLeases, "");
    root.write(kStatic, "");
    // One expiry for both: two readings of the clock may fall in two seconds.
    const std::string kept = at(7200) + " bb 10.0.0.2 h eth0\n";
    root.write(kLog, "100 aa 10.0.0.1 \n100 aa 10.0.0.10 h eth0\n" + kept);
    expectError(callApi(kApi, 2, "list", ifname("eth0")), 4300, "cannot remove expired lease");
    EXPECT_EQ(countUnitMessages(LOG_ERR, "dhcp_base", "Cannot remove expired lease"), 1);
    EXPECT_EQ(root.read(kLog), kept);
    EXPECT_FALSE(root.exists(kTmp));
}

// Calls that overlap (threads of one process, and processes) leave the log
// that one call leaves, and each answers the list of one call.
TEST_F(ModuleTest, ConcurrentClientListsLeaveWhatOneCallLeaves)
{
    switchOn(root);
    root.write(kStatic, "dhcp-host=aa:00:00:00:00:07,r,10.0.0.7,86400\n");
    std::string log;
    std::string leases;
    for (int i = 0; i < 3000; ++i) {
        const std::string address = "10.0." + std::to_string(i / 250) + "." + std::to_string(i % 250);
        const std::string mac = "aa:00:00:00:" + std::to_string(i / 100) + ":" + std::to_string(i % 100);
        log += (i % 5 == 0 ? at(-100000) : at(-50000 + i)) + " " + mac + " " + address + " h" + std::to_string(i) +
               " eth0\n";
        // Half a minute past a whole minute: the remaining-time texts stay
        // the same while the test runs.
        if (i % 3 == 0)
            leases += at(86400 + i * 60 + 30) + " " + mac + " " + address + " * 01:" + mac + "\n";
    }
    root.write(kLog, log);
    root.write(kLeases, leases);
    const orva_test::ApiReply single = callApi(kApi, 2, "list", ifname("eth0"));
    ASSERT_FALSE(single.error) << orva_test::logText();
    const std::string afterOne = root.read(kLog);
    ASSERT_NE(afterOne, log);

    root.write(kLog, log);
    std::atomic<int> ready{0};
    std::vector<orva_test::ApiReply> replies(4);
    std::vector<std::thread> threads;
    for (size_t t = 0; t < replies.size(); ++t) {
        threads.emplace_back([&, t] {
            ++ready;
            while (ready < static_cast<int>(replies.size())) {
            }
            replies[t] = callApi(kApi, 2, "list", ifname("eth0"));
        });
    }
    for (std::thread& t : threads)
        t.join();
    for (const orva_test::ApiReply& r : replies) {
        EXPECT_FALSE(r.error) << r.body.toStyledString();
        EXPECT_EQ(r.body, single.body);
    }
    EXPECT_EQ(root.read(kLog), afterOne);
    EXPECT_FALSE(root.exists(kTmp));

    root.write(kLog, log);
    std::vector<pid_t> children;
    for (int c = 0; c < 3; ++c) {
        const pid_t pid = fork();
        ASSERT_GE(pid, 0);
        if (pid == 0) {
            const orva_test::ApiReply r = callApi(kApi, 2, "list", ifname("eth0"));
            _exit(!r.error && r.body == single.body ? 0 : 1);
        }
        children.push_back(pid);
    }
    for (const pid_t pid : children) {
        int status = 0;
        ASSERT_EQ(waitpid(pid, &status, 0), pid);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    }
    EXPECT_EQ(root.read(kLog), afterOne);
    EXPECT_FALSE(root.exists(kTmp));
}

// Records that the platform's writer appends under the lock while calls
// run are never lost.
TEST_F(ModuleTest, ClientListKeepsRecordsTheWriterAppends)
{
    switchOn(root);
    root.write(kStatic, "");
    root.write(kLeases, "");
    std::string log;
    for (int i = 0; i < 2000; ++i)
        log += at(7200) + " aa:" + std::to_string(i) + " 10.1." + std::to_string(i / 250) + "." +
               std::to_string(i % 250) + " h eth0\n";
    root.write(kLog, log);
    std::atomic<bool> done{false};
    std::thread writer([&] {
        for (int i = 0; i < 40; ++i) {
            orva_test::OutsideLeaseLogLock lock(root);
            FILE* fp = fopen(root.path(kLog).c_str(), "a");
            fprintf(fp, "%s bb:%d 10.2.0.%d h eth0\n", at(7200).c_str(), i, i);
            fclose(fp);
            lock.release();
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
        done = true;
    });
    int calls = 0;
    while (!done || calls == 0) {
        EXPECT_FALSE(callApi(kApi, 1, "list", ifname("eth0")).error);
        ++calls;
    }
    writer.join();
    const orva_test::ApiReply last = callApi(kApi, 1, "list", ifname("eth0"));
    EXPECT_EQ(last.body["clientList"].size(), 2040u);
    const std::string after = root.read(kLog);
    for (int i = 0; i < 40; ++i)
        EXPECT_NE(after.find(" bb:" + std::to_string(i) + " 10.2.0." + std::to_string(i) + " h eth0\n"),
                  std::string::npos)
            << i;
}

// After January 2038 (a fake clock): expiries beyond 32 bits are read,
// compared and written back as they are, so live leases stay and show
// their time, one over for more than an hour goes, and a lease into the
// next century keeps its expiry.
TEST_F(ModuleTest, ClientListAfter2038)
{
    orva_test::FakeLeaseClock clock(2200000000); // September 2039
    switchOn(root);
    root.write(kStatic, "");
    root.write(kLog, clock.at(90061 + 30) + " aa 10.0.0.1 h eth0\n" + clock.at(-7200) + " bb 10.0.0.2 h eth0\n" +
                         "4102444800 cc 10.0.0.3 h eth0\n" + clock.at(-600) + " dd 10.0.0.4 h eth0\n");
    root.write(kLeases, clock.at(3600 + 30) + " aa 10.0.0.1 * 01:aa\n");
    const orva_test::ApiReply reply = callApi(kApi, 1, "list", ifname("eth0"));
    ASSERT_FALSE(reply.error) << orva_test::logText();
    const long long century = (4102444800LL - 2200000000LL) / 60;
    EXPECT_EQ(reply.body, parseJson(R"({"clientList": [
        {"mac": "aa", "ip": "10.0.0.1", "hostname": "h", "expire": "0,1,0"},
        {"mac": "cc", "ip": "10.0.0.3", "hostname": "h", "expire": ")" +
                                    std::to_string(century / 1440) + "," + std::to_string(century / 60 % 24) + "," +
                                    std::to_string(century % 60) + R"("},
        {"mac": "dd", "ip": "10.0.0.4", "hostname": "h", "expire": "expired"}]})"));
    EXPECT_EQ(root.read(kLog), clock.at(3600 + 30) + " aa 10.0.0.1 h eth0\n4102444800 cc 10.0.0.3 h eth0\n" +
                                   clock.at(-600) + " dd 10.0.0.4 h eth0\n");
    EXPECT_TRUE(orva_test::capturedLog().empty()) << orva_test::logText();
}

// A line that cannot be read (it begins with NUL bytes, as a crash leaves
// it) no longer fails the call: it is kept out of the reply, kept in the
// log as it is, and told once per call, also when the refresh is skipped.
TEST_F(ModuleTest, ClientListWithAnUnreadableLine)
{
    switchOn(root);
    root.write(kStatic, "");
    const std::string junk = std::string(8, '\0') + at(7200) + " zz 10.0.0.9 h eth0\n";
    root.write(kLog, at(7200) + " bb 10.0.0.2 h eth0\n" + junk + at(7200) + " aa 10.0.0.1 h eth0\n");
    root.write(kLeases, "");
    const std::string kept = at(7200) + " aa 10.0.0.1 h eth0\n" + at(7200) + " bb 10.0.0.2 h eth0\n" + junk;
    for (int call = 0; call < 3; ++call) {
        SCOPED_TRACE(testing::Message() << "call " << call);
        orva_test::clearLog();
        const orva_test::ApiReply reply = callApi(kApi, 2, "list", ifname("eth0"));
        ASSERT_FALSE(reply.error) << orva_test::logText();
        EXPECT_EQ(reply.body["clientList"]["ipv4"].size(), 2u);
        EXPECT_EQ(root.read(kLog), kept);
        EXPECT_EQ(
            countUnitMessages(LOG_WARNING, "orvadhcp_update_lease",
                              "1 unreadable lines of /etc/dhcpd/dhcpd-leases.log kept as they are, the first at "
                              "line " +
                                  std::string(call == 0 ? "2" : "3")),
            1)
            << orva_test::logText();
        EXPECT_EQ(orva_test::capturedLog().size(), 1u) << orva_test::logText();
    }
}
