// Every configuration write as a whole: a full disk, a kill at any moment,
// two writers at once and a restart that fails each leave the files as they
// were or as one completed call leaves them, and nothing is reported as
// success that did not happen.
#include "conf_files.h"
#include "dnsmasq_check.h"
#include "file_mode.h"
#include "module_test.h"

#include "conf/conf_journal.h"
#include "conf/config_lock.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <syslog.h>
#include <signal.h>
#include <linux/magic.h>
#include <sys/mount.h>
#include <sys/vfs.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <thread>
#include <vector>

namespace {

using Files = std::map<std::string, std::string>;

// One configuration call: its API, method and request.
struct Call {
    const char* name;
    const char* api;
    const char* method;
    const char* params;
};

const Call kServerA = {"server set A", "ORVA.Core.Network.DHCPServer", "set", R"({
    "ifname": "eth0", "enable": true, "leasetime": 90, "pdns": "192.168.1.1", "sdns": "8.8.8.8", "domain": "lan",
    "subnetData": [
        {"activated": true, "startip": "192.168.1.100", "endip": "192.168.1.200", "netmask": "255.255.255.0",
         "gateway": "192.168.1.1"},
        {"activated": false, "startip": "192.168.2.100", "endip": "192.168.2.200", "netmask": "255.255.255.0",
         "gateway": "192.168.2.1"},
        {"activated": true, "pxe": true}]})"};
const Call kServerB = {"server set B", "ORVA.Core.Network.DHCPServer", "set", R"({
    "ifname": "eth0", "leasetime": 600, "pdns": "10.1.0.1",
    "subnetData": [
        {"activated": true, "startip": "10.1.0.100", "endip": "10.1.0.200", "netmask": "255.255.255.0",
         "gateway": "10.1.0.1"}]})"};
const Call kServerOff = {"server set off", "ORVA.Core.Network.DHCPServer", "set", R"({
    "ifname": "eth0", "enable": false, "pdns": "10.2.0.1",
    "subnetData": [
        {"activated": true, "startip": "10.2.0.100", "endip": "10.2.0.200", "netmask": "255.255.255.0",
         "gateway": "10.2.0.1"}]})"};
const Call kPxeOn = {"PXE set", "ORVA.Core.Network.DHCPServer.PXE", "set", R"({
    "ifname": "eth0", "enable": true, "startip": "10.0.0.100", "endip": "10.0.0.150", "netmask": "255.255.255.0",
    "gateway": "10.0.0.1", "dns": "10.0.0.53", "bootloader": "boot/new.0"})"};
const Call kWpad = {"WPAD set", "ORVA.Core.Network.DHCPServer.WPAD", "set",
                    R"({"ifname": "eth0", "enable": true, "url": "http://wpad.lan/new.dat"})"};
const Call kReservations = {"reservation set", "ORVA.Core.Network.DHCPServer.Reservation", "set", R"({
    "reservationData": [{"mac": "aa:bb:cc:dd:ee:01", "ip": "192.168.1.150", "hostname": "new1"},
                        {"clid": "00:01:00:01:aa:bb", "ip": "2001:db8::15"}]})"};

const Call kWriters[] = {kServerA, kServerOff, kPxeOn, kWpad, kReservations};

orva_test::ApiReply call(const Call& c)
{
    return orva_test::callApi(c.api, 1, c.method, orva_test::parseJson(c.params));
}

std::string pairConf(const std::string& ifname, const std::string& tag, const std::string& range)
{
    return "interface=" + ifname + "\ndhcp-range=set:" + tag + "," + range + "\ndhcp-option=tag:" + tag +
           ",option:router,192.168.9.1\ndhcp-option=tag:" + tag + ",option:dns-server,192.168.9.1\n";
}

class ConfWriteTest : public orva_test::ModuleTest {
protected:
    ConfWriteTest()
    {
        root.setInterfaces({{"eth0", 0}, {"bond0", 1}});
        root.installRecordingNetworkScript();
    }

    // What every call starts from: two subnets and a pair behind a gap on
    // eth0, its PXE pair on, network boot on bond0 too, a WPAD option, two
    // reservations and the platform's settings.
    void storeStartingFiles() const
    {
        std::filesystem::remove_all(root.path("/etc/dhcpd"));
        for (const char* tag : {"eth00", "eth01", "eth03"}) {
            root.write("/etc/dhcpd/dhcpd-eth0-" + std::string(tag) + ".conf",
                       pairConf("eth0", tag, "192.168.9.10,192.168.9.20,255.255.255.0,60"));
            root.write("/etc/dhcpd/dhcpd-eth0-" + std::string(tag) + ".info", "enable=\"yes\"\n");
        }
        for (const char* ifname : {"eth0", "bond0"}) {
            root.write("/etc/dhcpd/dhcpd-" + std::string(ifname) + "-pxe.conf",
                       pairConf(ifname, "pxe", "10.0.0.10,10.0.0.20,255.255.255.0,60") +
                           "dhcp-boot=tag:pxe,old.0\ndhcp-vendorclass=set:pxe,PXEClient\n");
            root.write("/etc/dhcpd/dhcpd-" + std::string(ifname) + "-pxe.info", "enable=\"yes\"\n");
        }
        root.write("/etc/dhcpd/wpad-eth0.info", "enable=\"yes\"\nurl=\"http://old/\"\n");
        root.write("/etc/dhcpd/wpad-eth0.conf", "dhcp-option=tag:eth00,252,http://old/\n");
        const std::string hosts = "dhcp-host=66:55:44:33:22:11,old,10.0.0.1,86400\n";
        root.write("/etc/dhcpd/dhcpdStatic.ori", hosts);
        root.write("/etc/dhcpd/dhcpd-static-static.conf",
                   "interface=static\ndhcp-range=set:static,127.0.0.1,127.0.0.1,255.255.255.0,86400\n"
                   "dhcp-option=tag:static,option:router,127.0.0.1\n"
                   "dhcp-option=tag:static,option:dns-server,127.0.0.1\n" +
                       hosts);
        root.write("/etc/dhcpd/dhcpd-static-static.info", "enable=\"yes\"\n");
        root.write("/etc/orvainfo.conf", "hostname=\"nas\"\npxeenable=\"yes\"\n");
    }

    // Every configuration file with its content; the lock file holds none,
    // and the DNS placeholder follows whether a process named "named" runs,
    // which other tests start and stop while these run.
    Files snapshot() const
    {
        Files files;
        for (const std::string& name : root.list("/etc/dhcpd"))
            if (name != ".dhcpd-config.lock" && name != "filler" && name.rfind("dhcpd-dns-dns.", 0) != 0)
                files["/etc/dhcpd/" + name] = root.read("/etc/dhcpd/" + name);
        files["/etc/orvainfo.conf"] = root.read("/etc/orvainfo.conf");
        return files;
    }

    // The files that the calls leave, one after the other, from the start.
    Files afterSequence(const std::vector<Call>& calls)
    {
        storeStartingFiles();
        for (const Call& c : calls) {
            const orva_test::ApiReply reply = call(c);
            EXPECT_FALSE(reply.error) << c.name << " " << reply.body.toStyledString() << orva_test::logText();
        }
        return snapshot();
    }

    // The configuration folder moved, with its files, onto a small tmpfs
    // that the test can fill; unmounted when the result goes. Needs root.
    struct SmallConfDisk {
        std::string dir;
        ~SmallConfDisk() { umount2(dir.c_str(), MNT_DETACH); }
    };
    std::unique_ptr<SmallConfDisk> moveConfDirToSmallDisk(const char* size = "64k") const
    {
        const std::string dir = root.path("/etc/dhcpd");
        const std::string stash = root.path("/stash");
        std::filesystem::rename(dir, stash);
        std::filesystem::create_directories(dir);
        if (mount("tmpfs", dir.c_str(), "tmpfs", 0, (std::string("size=") + size).c_str()) != 0) {
            ADD_FAILURE() << "cannot mount a tmpfs: " << strerror(errno);
            return nullptr;
        }
        auto disk = std::make_unique<SmallConfDisk>();
        disk->dir = dir;
        struct statfs fs {};
        if (statfs(dir.c_str(), &fs) != 0 || fs.f_type != TMPFS_MAGIC) {
            ADD_FAILURE() << dir << " is not the test's tmpfs";
            return nullptr;
        }
        for (const auto& entry : std::filesystem::directory_iterator(stash))
            std::filesystem::copy(entry.path(), dir + "/" + entry.path().filename().string());
        return disk;
    }

    // Two files of the folder and the module's temporary of the first, as a
    // journal names them.
    void storeJournalTargets() const
    {
        root.write("/etc/dhcpd/a.conf", "old a\n");
        root.write("/etc/dhcpd/b.conf", "old b\n");
        root.write("/etc/dhcpd/.orva-tmp-a.conf-AAAAAA", "new a\n");
    }

    // Names of the temporary files that killed calls left (none once a
    // writer has taken the lock).
    std::vector<std::string> leftovers() const
    {
        std::vector<std::string> names;
        for (const char* dir : {"/etc/dhcpd", "/etc"})
            for (const std::string& name : root.list(dir))
                if ((name.rfind(".orva-", 0) == 0 || name.rfind("..orva-", 0) == 0) && name != ".orva-journal" &&
                    name != ".orva-journal.refused")
                    names.push_back(name);
        return names;
    }
};

// Runs c in a child process that waits for the pipe go to be closed; its pid.
pid_t startCall(const Call& c, const int (&go)[2])
{
    const pid_t pid = fork();
    if (pid == 0) {
        close(go[1]);
        char byte;
        while (read(go[0], &byte, 1) < 0 && errno == EINTR) {
        }
        const orva_test::ApiReply reply = call(c);
        _exit(reply.reached && !reply.error ? 0 : 1);
    }
    return pid;
}

int waitFor(pid_t pid)
{
    int status = 0;
    while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    return status;
}

} // namespace

// With the configuration folder full, every writer replies 4300 and leaves
// every file byte for byte as it was, without a restart.
TEST_F(ConfWriteTest, FullDiskChangesNothing)
{
    if (geteuid() != 0)
        GTEST_SKIP() << "mounting a small tmpfs needs root (CI runs the tests as root)";
    storeStartingFiles();
    const Files before = snapshot();
    const auto disk = moveConfDirToSmallDisk();
    ASSERT_TRUE(disk);
    const std::string& dir = disk->dir;
    // The lock file exists before the disk is full (it takes no data).
    ASSERT_TRUE(orva::ConfigLock().held());
    {
        const int fd = open((dir + "/filler").c_str(), O_WRONLY | O_CREAT, 0600);
        ASSERT_GE(fd, 0);
        // Bounded and only on the small tmpfs: a mount that did not take
        // must never fill the machine's own disk.
        struct statfs fs {};
        ASSERT_EQ(statfs(dir.c_str(), &fs), 0);
        ASSERT_EQ(fs.f_type, TMPFS_MAGIC) << dir << " is not the test's tmpfs";
        const std::string block(4096, 'x');
        for (int i = 0; i < 256 && write(fd, block.data(), block.size()) > 0; ++i) {
        }
        close(fd);
    }
    ASSERT_EQ(snapshot(), before);
    for (const Call& c : kWriters) {
        SCOPED_TRACE(c.name);
        const orva_test::ApiReply reply = call(c);
        EXPECT_TRUE(reply.error);
        EXPECT_EQ(reply.code, 4300) << reply.body.toStyledString();
        EXPECT_EQ(snapshot(), before);
        EXPECT_TRUE(leftovers().empty());
    }
    EXPECT_EQ(root.networkScriptRuns(), 0);
}

// A restart that fails puts every file of the call back and replies 4300 with
// the network script's words, for every writer.
TEST_F(ConfWriteTest, FailedRestartPutsEveryFileBack)
{
    for (const Call& c : kWriters) {
        SCOPED_TRACE(c.name);
        storeStartingFiles();
        orva_test::installFailingNetworkScript(root, "dnsmasq: bad dhcp-range at line 2");
        const Files before = snapshot();
        const orva_test::ApiReply reply = call(c);
        EXPECT_EQ(reply.code, 4300);
        EXPECT_NE(reply.body["desc"].asString().find("dnsmasq: bad dhcp-range at line 2"), std::string::npos)
            << reply.body.toStyledString();
        EXPECT_EQ(snapshot(), before);
        EXPECT_TRUE(leftovers().empty());
    }
}

// A restart that fails after the disk filled up: the previous files cannot
// be put back, and the reply says so instead of claiming they are back.
TEST_F(ConfWriteTest, FailedRestartThatCannotPutBackSaysSo)
{
    if (geteuid() != 0)
        GTEST_SKIP() << "mounting a small tmpfs needs root (CI runs the tests as root)";
    storeStartingFiles();
    const Files before = snapshot();
    const auto disk = moveConfDirToSmallDisk("256k");
    ASSERT_TRUE(disk);
    // The restart fills the folder, then fails.
    root.write("/etc/rc.network", "#!/bin/sh\n"
                                  "dd if=/dev/zero of='" +
                                      disk->dir +
                                      "/filler' bs=4096 count=256 2>/dev/null\n"
                                      "echo 'dnsmasq: failed to start' >&2\nexit 1\n");
    chmod(root.path("/etc/rc.network").c_str(), 0755);
    const orva_test::ApiReply reply = call(kWpad);
    EXPECT_EQ(reply.code, 4300);
    const std::string desc = reply.body["desc"].asString();
    EXPECT_EQ(desc.find("is back"), std::string::npos) << desc;
    EXPECT_NE(desc.find("could not be put back: dnsmasq: failed to start"), std::string::npos) << desc;
    EXPECT_NE(snapshot(), before);
}

// A call killed at spread-out moments leaves, once the next writer has taken
// the lock, every file as it was or as the completed call leaves it.
TEST_F(ConfWriteTest, KilledCallLeavesBeforeOrAfter)
{
    // A restart that takes a while, so that the kills land before, in and
    // after the writes.
    root.write("/etc/rc.network", "#!/bin/sh\nsleep 0.02\nexit 0\n");
    chmod(root.path("/etc/rc.network").c_str(), 0755);
    for (const Call& c : {kServerA, kServerB, kPxeOn, kReservations}) {
        SCOPED_TRACE(c.name);
        storeStartingFiles();
        const Files before = snapshot();
        const Files after = afterSequence({c});
        // How long the whole call takes in a child here and now: the kills
        // are spread over a little more than that.
        storeStartingFiles();
        const auto start = std::chrono::steady_clock::now();
        {
            int go[2];
            ASSERT_EQ(pipe(go), 0);
            const pid_t pid = startCall(c, go);
            close(go[0]);
            close(go[1]);
            waitFor(pid);
        }
        const auto whole = std::chrono::steady_clock::now() - start;
        constexpr int kRounds = 24;
        std::set<int> outcomes;
        for (int round = 0; round < kRounds; ++round) {
            SCOPED_TRACE(round);
            storeStartingFiles();
            int go[2];
            ASSERT_EQ(pipe(go), 0);
            const pid_t pid = startCall(c, go);
            close(go[0]);
            close(go[1]);
            std::this_thread::sleep_for(whole * 13 / 10 * round / (kRounds - 1));
            kill(pid, SIGKILL);
            waitFor(pid);
            ASSERT_TRUE(orva::ConfigLock().held());
            const Files now = snapshot();
            EXPECT_TRUE(now == before || now == after);
            outcomes.insert(now == before ? 0 : now == after ? 1 : 2);
            EXPECT_TRUE(leftovers().empty());
        }
        // The kills did land on both sides.
        EXPECT_EQ(outcomes, (std::set<int>{0, 1}));
    }
}

// Two writers at once on one interface, in two processes: every round ends as
// the two calls one after the other, in one order or the other.
TEST_F(ConfWriteTest, RacingWritersEndAsOneOrder)
{
    const std::pair<Call, Call> pairs[] = {{kServerA, kServerB}, {kServerB, kPxeOn}, {kReservations, kServerA}};
    for (const auto& [first, second] : pairs) {
        SCOPED_TRACE(std::string(first.name) + " vs " + second.name);
        const Files oneTwo = afterSequence({first, second});
        const Files twoOne = afterSequence({second, first});
        for (int round = 0; round < 30; ++round) {
            SCOPED_TRACE(round);
            storeStartingFiles();
            int go[2];
            ASSERT_EQ(pipe(go), 0);
            const pid_t a = startCall(first, go);
            const pid_t b = startCall(second, go);
            close(go[0]);
            close(go[1]);
            const int statusA = waitFor(a);
            const int statusB = waitFor(b);
            EXPECT_TRUE(WIFEXITED(statusA) && WEXITSTATUS(statusA) == 0);
            EXPECT_TRUE(WIFEXITED(statusB) && WEXITSTATUS(statusB) == 0);
            const Files now = snapshot();
            EXPECT_TRUE(now == oneTwo || now == twoOne);
        }
    }
}

// A journal that a killed call left is completed by the next writer, and its
// temporary files, like any other that a killed call left, are gone after.
TEST_F(ConfWriteTest, InterruptedChangeIsCompleted)
{
    storeJournalTargets();
    root.write("/etc/dhcpd/.orva-tmp-left-BBBBBB", "half");
    root.write("/etc/.orva-tmp-orvainfo.conf-1", "half");
    // The platform's writer replaces a scratch copy through a temporary of its own.
    root.write("/etc/..orva-tmp-orvainfo.conf-1.Q1w2E3", "half");
    root.write("/etc/dhcpd/..orva-tmp-wpad-7.Z9y8X7", "half");
    root.write("/etc/dhcpd/.orva-journal", "R\n" + root.path("/etc/dhcpd/.orva-tmp-a.conf-AAAAAA") + "\n" +
                                               root.path("/etc/dhcpd/a.conf") + "\nD\n" +
                                               root.path("/etc/dhcpd/b.conf") + "\n");
    chmod(root.path("/etc/dhcpd/.orva-journal").c_str(), 0600);
    // Another program's hidden file is not the module's to remove.
    root.write("/etc/dhcpd/.a.conf.XYZ123", "other");
    ASSERT_TRUE(orva::ConfigLock().held());
    EXPECT_EQ(root.read("/etc/dhcpd/a.conf"), "new a\n");
    EXPECT_FALSE(root.exists("/etc/dhcpd/b.conf"));
    EXPECT_FALSE(root.exists("/etc/dhcpd/.orva-journal"));
    EXPECT_TRUE(leftovers().empty());
    EXPECT_TRUE(root.exists("/etc/dhcpd/.a.conf.XYZ123"));
}

// With the simulator's network script, a restart that dnsmasq refuses (here
// for a fragment that some other hand left broken) leaves the previous
// subnet files, and the reply carries dnsmasq's own words.
TEST_F(ConfWriteTest, RefusedRestartOfTheNetworkScriptIsReported)
{
    if (orva_test::dnsmasqProgram().empty())
        GTEST_SKIP() << "dnsmasq is not installed (Debian package dnsmasq-base)";
    const std::string setup = std::string(ORVA_SOURCE_DIR) + "/standin/scripts/orva-sim setup-root " + root.dir() +
                              " >/dev/null 2>&1";
    ASSERT_EQ(system(setup.c_str()), 0);
    root.setInterfaces({{"eth0", 0}, {"bond0", 1}});
    storeStartingFiles();
    root.write("/etc/dhcpd/wpad-bond0.conf", "dhcp-option=tag:bond00,252\"broken\n");
    const Files before = snapshot();
    const orva_test::ApiReply reply = call(kServerB);
    EXPECT_EQ(reply.code, 4300);
    const std::string desc = reply.body["desc"].asString();
    EXPECT_EQ(desc.rfind("restarting the DHCP service failed, the previous configuration is back: dnsmasq: ", 0), 0u)
        << desc;
    EXPECT_NE(desc.find("wpad-bond0.conf"), std::string::npos) << desc;
    EXPECT_EQ(snapshot(), before);
}

namespace {

// How a crafted journal is put in place.
enum class Placed { Private, WorldWritable, GroupReadable, Link, OtherOwner, TwoNames, Fifo };

} // namespace

// A journal that the module could not have written (files outside the
// configuration folders, ".." paths, a link, a file others may write or that
// is not the process's own) is not carried out, whatever entries it holds:
// the next writer leaves every named file as it was, logs why in one line,
// moves the journal aside and goes on with its own change.
TEST_F(ConfWriteTest, JournalNotOfTheModuleIsNotCarriedOut)
{
    const std::string dhcpd = root.path("/etc/dhcpd");
    const std::string tempA = dhcpd + "/.orva-tmp-a.conf-AAAAAA";
    const std::string whole = "R\n" + tempA + "\n" + dhcpd + "/a.conf\nD\n" + dhcpd + "/b.conf\n";
    const struct {
        const char* what;
        std::string journal;
        Placed placed;
        std::string reason;
    } cases[] = {
        {"a file outside the folder", "R\n" + tempA + "\n" + root.path("/etc/shadow") + "\n", Placed::Private,
         "entry 1 renames " + tempA + " to " + root.path("/etc/shadow")},
        {"a file of /etc other than the settings file",
         "R\n" + root.path("/etc/.orva-tmp-shadow-AAAAAA") + "\n" + root.path("/etc/shadow") + "\n", Placed::Private,
         "entry 1 renames"},
        {"a .. path", "R\n" + tempA + "\n" + dhcpd + "/../../victim\n", Placed::Private, "entry 1 renames"},
        {"a deletion through ..", "D\n" + dhcpd + "/../shadow\n", Placed::Private,
         "entry 1 deletes " + dhcpd + "/../shadow, not a file of a configuration folder"},
        {"a deletion outside after whole entries", whole + "D\n" + root.path("/victim") + "\n", Placed::Private,
         "entry 3 deletes"},
        {"a hidden target",
         "R\n" + dhcpd + "/.orva-tmp-.dhcpd-config.lock-AAAAAA\n" + dhcpd + "/.dhcpd-config.lock\n", Placed::Private,
         "entry 1 renames"},
        {"a temporary of another file", "R\n" + dhcpd + "/.orva-tmp-b.conf-AAAAAA\n" + dhcpd + "/a.conf\n",
         Placed::Private, "entry 1 renames"},
        {"an entry cut short", whole + "R\n" + tempA + "\n", Placed::Private, "entry 3 is neither"},
        {"a last line without its end", whole.substr(0, whole.size() - 1), Placed::Private,
         "its last line has no line end"},
        {"world-writable", whole, Placed::WorldWritable, "its mode 0666 lets others than its owner reach it"},
        {"group-readable", whole, Placed::GroupReadable, "its mode 0640"},
        {"a symbolic link", whole, Placed::Link, "it is a symbolic link"},
        {"another user's", whole, Placed::OtherOwner, "it belongs to uid 65534"},
        {"a second name of a file", whole, Placed::TwoNames, "it has 2 names"},
        {"a FIFO", "", Placed::Fifo, "it is not a regular file"},
    };
    const std::string journal = dhcpd + "/.orva-journal";
    const std::string elsewhere = root.path("/journal-elsewhere");
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        if (c.placed == Placed::OtherOwner && geteuid() != 0)
            continue; // giving a file to another user needs root
        storeStartingFiles();
        storeJournalTargets();
        root.write("/etc/dhcpd/.orva-tmp-b.conf-AAAAAA", "new b\n");
        root.write("/etc/.orva-tmp-shadow-AAAAAA", "crafted\n");
        root.write("/etc/shadow", "secret\n");
        root.write("/victim", "victim\n");
        std::filesystem::remove(elsewhere);
        if (c.placed == Placed::Fifo) {
            ASSERT_EQ(mkfifo(journal.c_str(), 0600), 0);
        } else if (c.placed == Placed::Link) {
            root.write("/journal-elsewhere", c.journal);
            chmod(elsewhere.c_str(), 0600);
            ASSERT_EQ(symlink(elsewhere.c_str(), journal.c_str()), 0);
        } else {
            root.write("/etc/dhcpd/.orva-journal", c.journal);
            const mode_t mode = c.placed == Placed::WorldWritable   ? 0666
                                : c.placed == Placed::GroupReadable ? 0640
                                                                    : 0600;
            ASSERT_EQ(chmod(journal.c_str(), mode), 0);
            if (c.placed == Placed::OtherOwner) {
                ASSERT_EQ(chown(journal.c_str(), 65534, 65534), 0);
            }
            if (c.placed == Placed::TwoNames) {
                ASSERT_EQ(link(journal.c_str(), elsewhere.c_str()), 0);
            }
        }
        orva_test::clearLog();
        const orva_test::ApiReply reply = call(kWpad);
        EXPECT_FALSE(reply.error) << reply.body.toStyledString() << orva_test::logText();
        EXPECT_EQ(root.read("/etc/dhcpd/wpad-eth0.conf"), "dhcp-option=tag:eth00,252,http://wpad.lan/new.dat\n");
        EXPECT_EQ(root.read("/etc/dhcpd/a.conf"), "old a\n");
        EXPECT_EQ(root.read("/etc/dhcpd/b.conf"), "old b\n");
        EXPECT_EQ(root.read("/etc/shadow"), "secret\n");
        EXPECT_EQ(root.read("/victim"), "victim\n");
        EXPECT_FALSE(root.exists("/etc/dhcpd/.orva-journal"));
        EXPECT_TRUE(std::filesystem::symlink_status(journal + ".refused").type() !=
                    std::filesystem::file_type::not_found);
        // One line, saying why.
        int told = 0;
        for (const orva_test::LogLine& l : orva_test::capturedLog())
            told += l.message.find("Not carrying out") != std::string::npos ? 1 : 0;
        EXPECT_EQ(told, 1) << orva_test::logText();
        EXPECT_TRUE(orva_test::logged(LOG_ERR, "Not carrying out /etc/dhcpd/.orva-journal: " + c.reason))
            << orva_test::logText();
        EXPECT_TRUE(leftovers().empty());
        std::filesystem::remove(journal + ".refused");
    }
}

// The journal that a change writes is private to its owner and is the one
// kind the next writer carries out: what it names comes back step by step.
TEST_F(ConfWriteTest, JournalTheModuleWritesIsPrivateAndCarriedOut)
{
    const std::string dhcpd = root.path("/etc/dhcpd");
    const std::vector<orva::JournalStep> steps = {
        {dhcpd + "/.orva-tmp-dhcpd-eth0-eth00.conf-Ab12Cd", dhcpd + "/dhcpd-eth0-eth00.conf"},
        {std::string(), dhcpd + "/dhcpd-eth0-eth01.info"},
        {root.path("/etc/.orva-tmp-orvainfo.conf-xY9zW0"), root.path("/etc/orvainfo.conf")},
        {std::string(), root.path("/etc/orvainfo.conf")},
    };
    const std::string journal = dhcpd + "/.orva-journal";
    std::filesystem::create_directories(dhcpd);
    ASSERT_TRUE(orva::writeJournal(journal, steps));
    struct stat st {};
    ASSERT_EQ(stat(journal.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0600u);
    const orva::JournalReading reading = orva::readJournal(journal);
    EXPECT_TRUE(reading.present);
    EXPECT_EQ(reading.refusal, "");
    ASSERT_EQ(reading.steps.size(), steps.size());
    for (size_t i = 0; i < steps.size(); ++i) {
        EXPECT_EQ(reading.steps[i].temp, steps[i].temp);
        EXPECT_EQ(reading.steps[i].target, steps[i].target);
    }
}

// A file that a call rewrites keeps its mode and owner (the platform's
// settings file at 0600 stays 0600); a file the call makes is 0644.
TEST_F(ConfWriteTest, RewrittenFilesKeepTheirModeAndOwner)
{
    storeStartingFiles();
    const std::string settings = root.path("/etc/orvainfo.conf");
    const std::string subnet = root.path("/etc/dhcpd/dhcpd-eth0-eth00.conf");
    ASSERT_EQ(chmod(settings.c_str(), 0600), 0);
    ASSERT_EQ(chmod(subnet.c_str(), 0640), 0);
    const bool nobodys = orva_test::giveToNobody(settings);
    root.remove("/etc/dhcpd/dhcpdStatic.ori");
    // Switching off rewrites the settings file (network boot goes off) and
    // the subnet; the reservations make the static-host file anew.
    for (const Call& c : {kServerOff, kReservations}) {
        const orva_test::ApiReply reply = call(c);
        ASSERT_FALSE(reply.error) << c.name << " " << reply.body.toStyledString() << orva_test::logText();
    }
    EXPECT_NE(root.read("/etc/orvainfo.conf").find("pxeenable=\"no\""), std::string::npos);
    orva_test::expectModeAndOwner(settings, 0600, nobodys);
    EXPECT_NE(root.read("/etc/dhcpd/dhcpd-eth0-eth00.conf").find("10.2.0.100"), std::string::npos);
    orva_test::expectModeAndOwner(subnet, 0640, false);
    orva_test::expectModeAndOwner(root.path("/etc/dhcpd/dhcpdStatic.ori"), 0644, false);
}
