// The simulator's scripts: the stand-in network script in check mode (the
// set of fragments that it hands to dnsmasq) and the lease-log writer.
#include "dnsmasq_check.h"
#include "module_test.h"
#include "shell_run.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <set>
#include <string>
#include <thread>

namespace {

const std::string kScripts = std::string(ORVA_SOURCE_DIR) + "/standin/scripts";

using orva_test::runShell;
using orva_test::ShellRun;

// Looked for where Debian puts it, not in PATH: an ordinary user's PATH
// lacks /usr/sbin.
bool haveDnsmasq()
{
    return !orva_test::dnsmasqProgram().empty();
}

class SimScriptsTest : public orva_test::ModuleTest {
protected:
    void SetUp() override
    {
        const ShellRun setup = runShell(kScripts + "/orva-sim setup-root " + root.dir() + " 2>&1");
        ASSERT_EQ(setup.status, 0) << setup.output;
    }

    // The network script's standard error; status in last.
    std::string restart(int& status, const std::string& env = "ORVA_SIM_MODE=check")
    {
        const ShellRun run = runShell(env + " ORVA_ROOT=" + root.dir() + " " + root.path("/etc/rc.network") +
                                      " nat-restart-dhcp 2>&1 >/dev/null");
        status = run.status;
        return run.output;
    }

    // The writer as dnsmasq runs it: the action and arguments, the
    // DNSMASQ_* variables in env.
    ShellRun writeLease(const std::string& env, const std::string& arguments)
    {
        return runShell("env -i PATH=/usr/sbin:/usr/bin:/sbin:/bin " + env + " " +
                        root.path("/etc/dhcp-lease-writer") + " " + arguments + " 2>&1");
    }

    std::string leaseLog() const { return root.read("/etc/dhcpd/dhcpd-leases.log"); }
};

const char* const kSubnet = "interface=eth0\n"
                            "dhcp-range=set:eth00,10.213.0.100,10.213.0.200,255.255.255.0,7200\n"
                            "dhcp-option=tag:eth00,option:router,10.213.0.1\n"
                            "dhcp-option=tag:eth00,option:domain-search,lan\n"
                            "dhcp-option=tag:eth00,option:domain-name,lan\n"
                            "dhcp-option=tag:eth00,option:dns-server,10.213.0.1\n";
const char* const kRefused = "no-such-dnsmasq-option=1\n";

// A pair is handed to dnsmasq exactly when its .info says enable="yes": a
// fragment that dnsmasq refuses shows whether it was passed.
TEST_F(SimScriptsTest, PassesOnlyThePairsWhoseInfoSaysYes)
{
    if (!haveDnsmasq())
        GTEST_SKIP() << "dnsmasq is not installed";
    root.write("/etc/dhcpd/dhcpd-eth0-eth00.conf", kSubnet);
    root.write("/etc/dhcpd/dhcpd-eth0-eth00.info", "enable=\"yes\"\n");

    struct Case {
        const char* info; // nullptr: no .info at all
        bool passed;
    };
    const Case cases[] = {
        {"enable=\"yes\"\n", true},
        {"enable=yes\n", true},
        {"enable=\"no\"\n", false},
        {"enable=\"Yes\"\n", false},
        {"enable=\"yes \"\n", false},
        {"", false},
        {nullptr, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.info == nullptr ? "(no .info)" : c.info);
        root.write("/etc/dhcpd/dhcpd-eth1-eth10.conf", kRefused);
        root.remove("/etc/dhcpd/dhcpd-eth1-eth10.info");
        if (c.info != nullptr)
            root.write("/etc/dhcpd/dhcpd-eth1-eth10.info", c.info);
        int status = -1;
        const std::string err = restart(status);
        if (c.passed) {
            EXPECT_EQ(status, 1) << err;
            EXPECT_NE(err.find("bad option at line 1 of " + root.path("/etc/dhcpd/dhcpd-eth1-eth10.conf")),
                      std::string::npos)
                << err;
        } else {
            EXPECT_EQ(status, 0) << err;
            EXPECT_EQ(err, "");
        }
    }
}

// The placeholder pairs name interfaces that do not exist; dnsmasq takes
// them beside a real subnet, with the WPAD fragments of either switch state.
TEST_F(SimScriptsTest, AcceptsPlaceholdersAndWpadFragments)
{
    if (!haveDnsmasq())
        GTEST_SKIP() << "dnsmasq is not installed";
    root.write("/etc/dhcpd/dhcpd-eth0-eth00.conf", kSubnet);
    root.write("/etc/dhcpd/dhcpd-dns-dns.conf", "port=0\ninterface=dns\n"
                                                "dhcp-range=set:dns,127.0.0.1,127.0.0.1,255.255.255.0,86400\n"
                                                "dhcp-option=tag:dns,option:router,127.0.0.1\n"
                                                "dhcp-option=tag:dns,option:dns-server,127.0.0.1\n");
    root.write("/etc/dhcpd/dhcpd-static-static.conf",
               "interface=static\n"
               "dhcp-range=set:static,127.0.0.1,127.0.0.1,255.255.255.0,86400\n"
               "dhcp-option=tag:static,option:router,127.0.0.1\n"
               "dhcp-option=tag:static,option:dns-server,127.0.0.1\n"
               "dhcp-host=02:13:00:00:00:10,pc1,10.213.0.50,86400\n");
    for (const char* pair : {"eth0-eth00", "dns-dns", "static-static"})
        root.write(std::string("/etc/dhcpd/dhcpd-") + pair + ".info", "enable=\"yes\"\n");
    root.write("/etc/dhcpd/wpad-eth0.conf", "dhcp-option=tag:eth00,252,http://10.213.0.1/wpad.dat\n");
    root.write("/etc/dhcpd/wpad-eth1.conf", "dhcp-option=tag:eth10,252\n");

    int status = -1;
    const std::string err = restart(status);
    EXPECT_EQ(status, 0) << err;
}

// WPAD fragments are always passed: their own line says on or off.
TEST_F(SimScriptsTest, PassesWpadFragmentsWithoutInfo)
{
    if (!haveDnsmasq())
        GTEST_SKIP() << "dnsmasq is not installed";
    root.write("/etc/dhcpd/wpad-eth0.conf", kRefused);
    root.write("/etc/dhcpd/wpad-eth0.info", "enable=\"no\"\n");
    int status = -1;
    const std::string err = restart(status);
    EXPECT_EQ(status, 1);
    EXPECT_NE(err.find("bad option at line 1 of " + root.path("/etc/dhcpd/wpad-eth0.conf")), std::string::npos)
        << err;
}

// The script finds dnsmasq in /usr/sbin under an ordinary user's PATH too,
// which lacks the sbin directories: dnsmasq's own refusal shows that it ran.
TEST_F(SimScriptsTest, FindsDnsmasqWithoutSbinInPath)
{
    if (!haveDnsmasq())
        GTEST_SKIP() << "dnsmasq is not installed";
    root.write("/etc/dhcpd/dhcpd-eth0-eth00.conf", kRefused);
    root.write("/etc/dhcpd/dhcpd-eth0-eth00.info", "enable=\"yes\"\n");
    int status = -1;
    const std::string err = restart(status, "PATH=/usr/local/bin:/usr/bin:/bin ORVA_SIM_MODE=check");
    EXPECT_EQ(status, 1) << err;
    EXPECT_NE(err.find("bad option at line 1 of " + root.path("/etc/dhcpd/dhcpd-eth0-eth00.conf")), std::string::npos)
        << err;
}

// The script runs as root: a dnsmasq that the caller's PATH names first is
// never the one it runs.
TEST_F(SimScriptsTest, RunsDnsmasqOfTheSystemNotOfThePath)
{
    if (!haveDnsmasq())
        GTEST_SKIP() << "dnsmasq is not installed";
    root.write("/bin/dnsmasq", "#!/bin/sh\ntouch " + root.path("/impostor-ran") + "\n");
    ASSERT_EQ(chmod(root.path("/bin/dnsmasq").c_str(), 0755), 0);
    root.write("/etc/dhcpd/dhcpd-eth0-eth00.conf", kRefused);
    root.write("/etc/dhcpd/dhcpd-eth0-eth00.info", "enable=\"yes\"\n");
    int status = -1;
    const std::string err = restart(status, "PATH=" + root.path("/bin") + ":/usr/bin:/bin ORVA_SIM_MODE=check");
    EXPECT_EQ(status, 1) << err;
    EXPECT_NE(err.find("bad option at line 1"), std::string::npos) << err;
    EXPECT_FALSE(root.exists("/impostor-ran"));
}

// More fragments than one command line can name (their paths together are
// well over ARG_MAX): dnsmasq still gets every one, the last included.
TEST_F(SimScriptsTest, PassesMoreFragmentsThanACommandLineHolds)
{
    if (!haveDnsmasq())
        GTEST_SKIP() << "dnsmasq is not installed";
    const std::string longName(200, 'x');
    for (int i = 0; i < 12000; ++i) {
        const std::string pair = "/etc/dhcpd/dhcpd-eth0-" + longName + std::to_string(i);
        root.write(pair + ".conf", "");
        root.write(pair + ".info", "enable=\"yes\"\n");
    }
    root.write("/etc/dhcpd/wpad-eth0.conf", kRefused);
    int status = -1;
    const std::string err = restart(status);
    EXPECT_EQ(status, 1) << err.substr(0, 500);
    EXPECT_NE(err.find("bad option at line 1 of " + root.path("/etc/dhcpd/wpad-eth0.conf")), std::string::npos)
        << err.substr(0, 500);
}

// Live mode starts no dnsmasq outside the simulator's own namespace (or as
// a user that may not), and the script never works on the real root.
TEST_F(SimScriptsTest, RefusesToServeOutsideItsPlace)
{
    root.write("/etc/dhcpd/dhcpd-eth0-eth00.conf", kSubnet);
    root.write("/etc/dhcpd/dhcpd-eth0-eth00.info", "enable=\"yes\"\n");
    root.write("/etc/orva/simulator.conf", "mode=\"live\"\nnetns=\"orva-no-such-namespace\"\n");
    int status = -1;
    std::string err = restart(status, "ORVA_SIM_MODE=");
    EXPECT_EQ(status, 1) << err;
    EXPECT_TRUE(err.find("refusing to start dnsmasq") != std::string::npos ||
                err.find("needs root") != std::string::npos)
        << err;
    EXPECT_FALSE(root.exists("/run/dnsmasq.pid"));

    const ShellRun real = runShell("ORVA_ROOT=/ " + root.path("/etc/rc.network") + " nat-restart-dhcp 2>&1");
    EXPECT_EQ(real.status, 1);
    EXPECT_NE(real.output.find("refusing to run on the real root"), std::string::npos) << real.output;

    const ShellRun usage = runShell("ORVA_ROOT=" + root.dir() + " " + root.path("/etc/rc.network") + " restart 2>&1");
    EXPECT_EQ(usage.status, 2) << usage.output;
}

// orva-sim with namespace names of its own, so that down never touches the
// namespaces of a simulator that runs on this machine.
ShellRun runSim(const std::string& arguments)
{
    return runShell("ORVA_SIM_APP_NS=orva-test-no-app ORVA_SIM_CLIENT_NS=orva-test-no-cli " + kScripts +
                    "/orva-sim " + arguments + " 2>&1");
}

// The root holds the network script that webapi serve runs, as root in live
// mode, and down removes it: a root is taken only as a directory of the
// caller's own that no one else may write to, never through a symbolic link,
// and down removes only a root that setup-root made itself.
TEST_F(SimScriptsTest, TakesOnlyAPrivateRootAndRemovesOnlyOneItMade)
{
    const std::string made = root.path("/made");
    ShellRun run = runSim("setup-root " + made);
    ASSERT_EQ(run.status, 0) << run.output;
    EXPECT_EQ(runSim("down --root " + made).status, 0);
    EXPECT_FALSE(root.exists("/made"));

    root.write("/kept/mine", "the user's own file\n");
    run = runSim("setup-root " + root.path("/kept"));
    ASSERT_EQ(run.status, 0) << run.output;
    run = runSim("down --root " + root.path("/kept"));
    EXPECT_EQ(run.status, 0) << run.output;
    EXPECT_TRUE(root.exists("/kept/mine")) << run.output;

    // Writable by others: nothing is laid out, and down neither runs its
    // network script nor removes it, mark or not.
    root.write("/open/etc/orva/simulator.conf", "mode=\"check\"\n");
    root.write("/open/.orva-sim-made", "");
    root.write("/open/etc/rc.network", "#!/bin/sh\ntouch " + root.path("/open/ran") + "\n");
    ASSERT_EQ(chmod(root.path("/open/etc/rc.network").c_str(), 0755), 0);
    ASSERT_EQ(chmod(root.path("/open").c_str(), 0777), 0);
    run = runSim("setup-root " + root.path("/open"));
    EXPECT_EQ(run.status, 1) << run.output;
    EXPECT_NE(run.output.find("only you may write to"), std::string::npos) << run.output;
    EXPECT_FALSE(root.exists("/open/etc/dhcp-lease-writer"));
    run = runSim("down --root " + root.path("/open"));
    EXPECT_FALSE(root.exists("/open/ran")) << run.output;
    EXPECT_TRUE(root.exists("/open/etc/orva/simulator.conf")) << run.output;

    root.write("/target/keep", "");
    ASSERT_EQ(symlink(root.path("/target").c_str(), root.path("/link").c_str()), 0);
    run = runSim("setup-root " + root.path("/link"));
    EXPECT_EQ(run.status, 1) << run.output;
    EXPECT_NE(run.output.find("symbolic link"), std::string::npos) << run.output;
    EXPECT_FALSE(root.exists("/target/etc"));
}

// dnsmasq runs the writer as root: a symbolic link in the folder, in place
// of the log or of its lock, is refused with a message and written through
// never.
TEST_F(SimScriptsTest, WriterOpensNoSymbolicLink)
{
    const std::string env = "DNSMASQ_INTERFACE=eth0 DNSMASQ_LEASE_EXPIRES=1800000000";
    const std::string lease = "add 02:13:00:00:00:10 10.213.0.150 pc1";
    for (const char* name : {"/etc/dhcpd/dhcpd-leases.log", "/etc/dhcpd/dhcpd-leases.log.lock"}) {
        SCOPED_TRACE(name);
        root.remove("/etc/dhcpd/dhcpd-leases.log");
        root.remove("/etc/dhcpd/dhcpd-leases.log.lock");
        root.write("/target", "");
        ASSERT_EQ(symlink(root.path("/target").c_str(), root.path(name).c_str()), 0);
        const ShellRun run = writeLease(env, lease);
        EXPECT_EQ(run.status, 1) << run.output;
        EXPECT_NE(run.output.find(root.path(name) + " is a symbolic link; not opened"), std::string::npos)
            << run.output;
        EXPECT_EQ(root.read("/target"), "");
    }
}

// One record per new or renewed lease, in the log's five-field form; the
// client is the MAC address for IPv4 and the DUID for IPv6.
TEST_F(SimScriptsTest, WriterAppendsOneRecordPerLeaseEvent)
{
    struct Case {
        const char* env;
        const char* arguments;
        const char* record; // "" when nothing is appended
    };
    const Case cases[] = {
        {"DNSMASQ_INTERFACE=eth0 DNSMASQ_LEASE_EXPIRES=1800000000", "add 02:13:00:00:00:10 10.213.0.150 pc1",
         "1800000000 02:13:00:00:00:10 10.213.0.150 pc1 eth0\n"},
        {"DNSMASQ_INTERFACE=eth0 DNSMASQ_LEASE_EXPIRES=1800000100", "old 02:13:00:00:00:10 10.213.0.150 pc1",
         "1800000100 02:13:00:00:00:10 10.213.0.150 pc1 eth0\n"},
        {"DNSMASQ_INTERFACE=eth1 DNSMASQ_LEASE_EXPIRES=1800000200", "add 02:13:00:00:00:11 10.213.1.10",
         "1800000200 02:13:00:00:00:11 10.213.1.10  eth1\n"},
        {"DNSMASQ_INTERFACE=eth0 DNSMASQ_LEASE_EXPIRES=1800000300 DNSMASQ_IAID=12345 "
         "DNSMASQ_SERVER_DUID=00:01:00:01:aa:bb:cc:dd",
         "add 00:01:00:01:2a:3b:4c:5d:02:13:00:00:00:12 2001:db8::10 pc6",
         "1800000300 00:01:00:01:2a:3b:4c:5d:02:13:00:00:00:12 2001:db8::10 pc6 eth0\n"},
        {"DNSMASQ_INTERFACE=eth0 DNSMASQ_LEASE_EXPIRES=1800000400", "del 02:13:00:00:00:10 10.213.0.150 pc1", ""},
        {"DNSMASQ_LEASE_EXPIRES=1800000500", "old 02:13:00:00:00:10 10.213.0.150 pc1", ""},
        {"DNSMASQ_INTERFACE=eth0", "tftp 1024 10.213.0.150 /srv/tftp/netboot.0", ""},
        {"DNSMASQ_INTERFACE=eth0", "init", ""},
        // dnsmasq reports each lease again at its start: no second copy.
        {"DNSMASQ_INTERFACE=eth0 DNSMASQ_LEASE_EXPIRES=1800000100 DNSMASQ_DATA_MISSING=1",
         "old 02:13:00:00:00:10 10.213.0.150 pc1", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.arguments);
        const std::string before = leaseLog();
        const ShellRun run = writeLease(c.env, c.arguments);
        EXPECT_EQ(run.status, 0) << run.output;
        EXPECT_EQ(leaseLog(), before + c.record);
    }
}

// Without an expiry, dnsmasq's lease length counts from now.
TEST_F(SimScriptsTest, WriterTakesTheLeaseLengthWithoutExpiry)
{
    const long before = static_cast<long>(time(nullptr));
    const ShellRun run = writeLease("DNSMASQ_INTERFACE=eth0 DNSMASQ_LEASE_LENGTH=3600",
                                    "add 02:13:00:00:00:10 10.213.0.9");
    const long after = static_cast<long>(time(nullptr));
    ASSERT_EQ(run.status, 0) << run.output;
    const std::string log = leaseLog();
    const long expiry = std::atol(log.c_str());
    EXPECT_GE(expiry, before + 3600);
    EXPECT_LE(expiry, after + 3600);
    EXPECT_EQ(log.substr(log.find(' ')), " 02:13:00:00:00:10 10.213.0.9  eth0\n");

    const ShellRun none = writeLease("DNSMASQ_INTERFACE=eth0", "add 02:13:00:00:00:10 10.213.0.9");
    EXPECT_EQ(none.status, 1);
    EXPECT_EQ(leaseLog(), log);
}

// The writer appends only while it holds the lease log's lock.
TEST_F(SimScriptsTest, WriterWaitsForTheLeaseLogLock)
{
    const int fd = open(root.path("/etc/dhcpd/dhcpd-leases.log.lock").c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(flock(fd, LOCK_EX), 0);
    const std::string done = root.path("/run/writer.done");
    std::thread writer([&] {
        writeLease("DNSMASQ_INTERFACE=eth0 DNSMASQ_LEASE_EXPIRES=1800000000",
                   "add 02:13:00:00:00:10 10.213.0.150 pc1; touch " + done);
    });
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    EXPECT_EQ(leaseLog(), "");
    flock(fd, LOCK_UN);
    close(fd);
    writer.join();
    EXPECT_EQ(leaseLog(), "1800000000 02:13:00:00:00:10 10.213.0.150 pc1 eth0\n");
}

// Writers running while the log is rewritten and replaced under the lock,
// as the module's lease update does, lose no record.
TEST_F(SimScriptsTest, NoRecordLostWhileTheLogIsReplaced)
{
    const std::string dir = root.path("/etc/dhcpd");
    const std::string rewrite = "i=0; while [ $i -lt 40 ]; do flock " + dir + "/dhcpd-leases.log.lock sh -c 'cat " +
                                dir + "/dhcpd-leases.log > " + dir + "/log.new && mv " + dir + "/log.new " + dir +
                                "/dhcpd-leases.log'; i=$((i+1)); done";
    std::string writers;
    const int kWriters = 30;
    for (int i = 0; i < kWriters; ++i)
        writers += "DNSMASQ_INTERFACE=eth0 DNSMASQ_LEASE_EXPIRES=1800000000 " + root.path("/etc/dhcp-lease-writer") +
                   " add 02:13:00:00:00:" + std::to_string(10 + i) + " 10.213.0." + std::to_string(100 + i) + " & ";
    const ShellRun run = runShell("(" + rewrite + ") & " + writers + "wait 2>&1");
    ASSERT_EQ(run.status, 0) << run.output;

    std::set<std::string> lines;
    const std::string log = leaseLog();
    size_t start = 0;
    for (size_t end; (end = log.find('\n', start)) != std::string::npos; start = end + 1)
        lines.insert(log.substr(start, end - start));
    EXPECT_EQ(lines.size(), static_cast<size_t>(kWriters)) << log;
    for (int i = 0; i < kWriters; ++i)
        EXPECT_EQ(lines.count("1800000000 02:13:00:00:00:" + std::to_string(10 + i) + " 10.213.0." +
                              std::to_string(100 + i) + "  eth0"),
                  1u);
}

} // namespace
