// The stand-in core library: the results that the module relies on.
#include "module_test.h"
#include "child_report.h"

#include "olibc_standin.h"
#include "orva_network.h"

#include <sched.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

using orva_test::ModuleTest;

namespace {

std::vector<std::string> items(const OLIBC_SZLIST* list)
{
    std::vector<std::string> out;
    out.reserve(static_cast<size_t>(list->nCount));
    for (int i = 0; i < list->nCount; ++i)
        out.push_back(OLIBCSzListGet(list, i));
    return out;
}

} // namespace

// Splitting keeps empty items and the final line end; tokenising drops empty items.
TEST(StringListTest, SepKeepsEmptyItemsAndLineEnd)
{
    OLIBC_SZLIST* list = OLIBCSzListAlloc(512);
    ASSERT_NE(list, nullptr);
    EXPECT_EQ(OLIBCStrSep("1000 aa  eth0\n", " ", &list), 4);
    EXPECT_EQ(items(list), (std::vector<std::string>{"1000", "aa", "", "eth0\n"}));
    EXPECT_EQ(OLIBCStrSep("dhcp-host=a,,b", "=,", &list), 4);
    EXPECT_EQ(items(list), (std::vector<std::string>{"dhcp-host", "a", "", "b"}));
    EXPECT_EQ(OLIBCStrSep("", " ", &list), 0);
    EXPECT_EQ(OLIBCStrTok("a,,b,", ",", &list), 2);
    EXPECT_EQ(items(list), (std::vector<std::string>{"a", "b"}));
    EXPECT_LT(OLIBCStrTok(",,", ",", &list), 1);
    EXPECT_STREQ(OLIBCSzListGet(list, 7), "");
    OLIBCSzListFree(list);

    char text[] = "  eth0\n";
    EXPECT_STREQ(OLIBCStrTrimSpace(text, 0), "eth0");
}

// Paths resolve under the root, and never outside it.
TEST_F(ModuleTest, PathsResolveUnderTheRoot)
{
    char buf[4096];
    ASSERT_GT(OLIBCResolvePath("/etc/dhcpd/x", buf, sizeof(buf)), 0);
    EXPECT_EQ(std::string(buf), root.dir() + "/etc/dhcpd/x");
    EXPECT_EQ(OLIBCResolvePath("/etc/dhcpd/../../../etc/passwd", buf, sizeof(buf)), -1);
    EXPECT_EQ(OLIBCResolvePath("/etc/x", buf, 4), -1);
    EXPECT_EQ(OLIBCFileExist("/etc/../x"), 0);
}

// Key/value lines: quotes stripped, length yielded, the key's line replaced in place.
TEST_F(ModuleTest, KeyValueFiles)
{
    root.write("/etc/a.info", "other=1\nenable=\"yes\"\nenable=no\n");
    char buf[1024];
    EXPECT_EQ(OLIBCFileGetKeyValue("/etc/a.info", "enable", buf, sizeof(buf), 0), 3);
    EXPECT_STREQ(buf, "yes");
    EXPECT_LT(OLIBCFileGetKeyValue("/etc/a.info", "missing", buf, sizeof(buf), 0), 1);
    EXPECT_LT(OLIBCFileGetKeyValue("/etc/none.info", "enable", buf, sizeof(buf), 0), 1);
    // A key is matched whole: "enab" is not "enable".
    EXPECT_LT(OLIBCFileGetKeyValue("/etc/a.info", "enab", buf, sizeof(buf), 0), 1);
    char small[3];
    EXPECT_EQ(OLIBCFileGetKeyValue("/etc/a.info", "enable", small, sizeof(small), 0), 2);
    EXPECT_STREQ(small, "ye");

    EXPECT_EQ(OLIBCFileSetKeyValue("/etc/a.info", "enable", "no", "%s=\"%s\"\n"), 1);
    EXPECT_EQ(root.read("/etc/a.info"), "other=1\nenable=\"no\"\nenable=no\n");
    EXPECT_EQ(OLIBCFileSetKeyValue("/etc/a.info", "port", "0", nullptr), 1);
    EXPECT_EQ(root.read("/etc/a.info"), "other=1\nenable=\"no\"\nenable=no\nport=0\n");
    EXPECT_EQ(OLIBCFileSetKeyValue("/etc/new.conf", "pxeenable", "no", "%s=\"%s\"\n"), 1);
    EXPECT_EQ(root.read("/etc/new.conf"), "pxeenable=\"no\"\n");
    EXPECT_EQ(OLIBCFileSetKeyValue("/etc/a.info", "k", "v", "%s=%d\n"), -1);
}

// Line files: first line containing the text anywhere, append creates, removal of every containing line.
TEST_F(ModuleTest, LineFiles)
{
    char buf[1024];
    EXPECT_EQ(OLIBCFileAddLine("/etc/l.txt", 0, "dhcp-host=aa,pc1,10.0.0.1,86400", 512), 1);
    root.write("/etc/l.txt", root.read("/etc/l.txt") + "no end");
    EXPECT_EQ(OLIBCFileAddLine("/etc/l.txt", 0, "x dhcp-host=aa:bb\n", 1), 1);
    EXPECT_EQ(root.read("/etc/l.txt"), "dhcp-host=aa,pc1,10.0.0.1,86400\nno end\nx dhcp-host=aa:bb\n");

    EXPECT_EQ(OLIBCFileGetLine("/etc/l.txt", "host=aa", buf, sizeof(buf), 1024), 1);
    EXPECT_STREQ(buf, "dhcp-host=aa,pc1,10.0.0.1,86400");
    EXPECT_EQ(OLIBCFileGetLine("/etc/l.txt", "aa:bb", buf, sizeof(buf), 1024), 1);
    EXPECT_STREQ(buf, "x dhcp-host=aa:bb");
    EXPECT_EQ(OLIBCFileGetLine("/etc/l.txt", "zz", buf, sizeof(buf), 1024), 0);
    EXPECT_LT(OLIBCFileGetLine("/etc/missing", "zz", buf, sizeof(buf), 1024), 0);

    EXPECT_EQ(OLIBCFileRemoveLine("/etc/l.txt", "dhcp-host=aa"), 2);
    EXPECT_EQ(root.read("/etc/l.txt"), "no end\n");
    EXPECT_LT(OLIBCFileRemoveLine("/etc/l.txt", "dhcp-host"), 1);
}

// Touch creates without truncating; remove yields 0 only when a file went.
TEST_F(ModuleTest, TouchExistRemove)
{
    EXPECT_EQ(OLIBCFileExist("/etc/t"), 0);
    EXPECT_EQ(OLIBCFileTouch("/etc/t"), 0);
    EXPECT_EQ(OLIBCFileExist("/etc/t"), 1);
    root.write("/etc/t", "kept\n");
    EXPECT_EQ(OLIBCFileTouch("/etc/t"), 0);
    EXPECT_EQ(root.read("/etc/t"), "kept\n");
    EXPECT_EQ(OLIBCSysRemove("/etc/t"), 0);
    EXPECT_NE(OLIBCSysRemove("/etc/t"), 0);
    EXPECT_LT(OLIBCFileTouch("/etc/no/such/dir/t"), 0);
}

// Programs run without a shell; their status comes back; /etc arguments are rooted.
TEST_F(ModuleTest, ExecRunsProgramsWithoutAShell)
{
    EXPECT_EQ(OLIBCExec("/bin/mkdir", "-p", "/etc/dhcpd/sub", nullptr, nullptr), 0);
    struct stat st;
    EXPECT_EQ(stat(root.path("/etc/dhcpd/sub").c_str(), &st), 0);
    // A shell would run the second command.
    EXPECT_EQ(OLIBCExec("/bin/mkdir", "-p", "/etc/x; touch /etc/owned", nullptr, nullptr), 0);
    EXPECT_FALSE(root.exists("/etc/owned"));
    EXPECT_EQ(OLIBCExec("/bin/false", nullptr, nullptr, nullptr, nullptr), 1);
    EXPECT_LT(OLIBCExec("/no/such/program", nullptr, nullptr, nullptr, nullptr), 0);

    root.installRecordingNetworkScript(1);
    EXPECT_EQ(OLIBCExec("/etc/rc.network", "nat-restart-dhcp", nullptr, nullptr, nullptr), 1);
    EXPECT_EQ(root.read("/etc/rc.network.runs"), "nat-restart-dhcp\n");
}

// A program started by the module inherits no descriptor of the caller (the host's sockets).
TEST_F(ModuleTest, ExecClosesInheritedDescriptors)
{
    int fds[2];
    ASSERT_EQ(pipe(fds), 0); // deliberately without close-on-exec
    const std::string probe = "/proc/$$/fd/" + std::to_string(fds[0]);
    root.write("/etc/probe.sh", "#!/bin/sh\nif [ -e " + probe + " ]; then echo open; else echo closed; fi > " +
                                    root.path("/etc/probe.out") + "\n");
    chmod(root.path("/etc/probe.sh").c_str(), 0755);
    EXPECT_EQ(OLIBCExec("/etc/probe.sh", nullptr, nullptr, nullptr, nullptr), 0);
    EXPECT_EQ(root.read("/etc/probe.out"), "closed\n");
    close(fds[0]);
    close(fds[1]);
}

// The interface list comes from the root's list file; unknown names have type -1.
TEST_F(ModuleTest, InterfaceListFromFile)
{
    root.write("/etc/orva/interfaces", "# comment\neth0 0\n\nbond0 1\nwlan0 2\neth0.10 3\n");
    OLIB_NETIF recs[32];
    ASSERT_EQ(OLIBNetGetInterfaceInfo(recs, 32, 2), 4);
    EXPECT_STREQ(recs[0].szIfName, "eth0");
    EXPECT_STREQ(recs[3].szIfName, "eth0.10");
    EXPECT_EQ(SDK::Network::GetIfType("wlan0", nullptr), 2);
    EXPECT_EQ(SDK::Network::GetIfType("eth0.10", nullptr), 3);
    EXPECT_EQ(SDK::Network::GetIfType("eth9", nullptr), -1);
    EXPECT_EQ(orva::network::NetworkHandler::ConvertVlanIfname("eth0.10"), "eth0.10");

    std::string many;
    for (int i = 0; i < 40; ++i)
        many += "eth" + std::to_string(i) + " 0\n";
    root.write("/etc/orva/interfaces", many);
    EXPECT_EQ(OLIBNetGetInterfaceInfo(recs, 32, 2), 32);
}

namespace {

// The system's interfaces as the list reports them: "NAME TYPE" lines, run
// in a child process inside a network namespace of its own (with its own
// sysfs) where the interfaces are made with ip(8). "skip: why" when that
// cannot be set up.
std::string systemInterfacesInANamespace(const std::vector<std::string>& ipCommands)
{
    return orva_test::reportFromChild([&]() -> std::string {
        if (unshare(CLONE_NEWNET | CLONE_NEWNS) != 0 ||
            mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0 ||
            mount("sysfs", "/sys", "sysfs", 0, nullptr) != 0)
            return std::string("skip: no network namespace: ") + strerror(errno);
        for (const std::string& c : ipCommands) {
            if (system(("ip " + c + " >/dev/null 2>&1").c_str()) != 0)
                return "skip: ip " + c + " failed";
        }
        std::string text;
        OLIB_NETIF recs[32];
        const int n = OLIBNetGetInterfaceInfo(recs, 32, 2);
        for (int i = 0; i < n; ++i) {
            text += std::string(recs[i].szIfName) + " " + std::to_string(recs[i].iType) + " " +
                    std::to_string(SDK::Network::GetIfType(recs[i].szIfName, nullptr)) + "\n";
        }
        return text;
    });
}

} // namespace

// Without a list file the running system's interfaces are listed in index
// order (not name order), loopback left out, bridges as type 4 and veth
// devices as Ethernet; GetIfType agrees with the list.
TEST_F(ModuleTest, InterfaceListFromSystem)
{
    if (geteuid() != 0)
        GTEST_SKIP() << "a network namespace needs root";
    const std::string listed = systemInterfacesInANamespace({
        "link add br1 index 20 type bridge",
        "link add br0 index 10 type bridge",
        "link add eth7 index 30 type veth peer name eth6 index 40",
    });
    if (listed.rfind("skip: ", 0) == 0)
        GTEST_SKIP() << listed;
    EXPECT_EQ(listed, "br0 4 4\n"
                      "br1 4 4\n"
                      "eth7 0 0\n"
                      "eth6 0 0\n");
}

// Address tests.
TEST(AddressTest, FamiliesAndSubnets)
{
    EXPECT_EQ(BlOLIBIsIpAddr("192.168.1.1"), 1);
    EXPECT_EQ(BlOLIBIsIpAddr("192.168.1"), 0);
    EXPECT_EQ(BlOLIBIsIpAddr("2001:db8::1"), 0);
    EXPECT_EQ(BlOLIBIsv6IpAddrValid("2001:db8::1"), 1);
    EXPECT_EQ(BlOLIBIsv6IpAddrValid("2001:db8::g"), 0);
    EXPECT_NE(ORVANetIsSameSubnet("192.168.1.9", "192.168.1.1", "255.255.255.0"), 0);
    EXPECT_EQ(ORVANetIsSameSubnet("192.168.2.9", "192.168.1.1", "255.255.255.0"), 0);
    EXPECT_EQ(ORVANetIsSameSubnet("abc", "192.168.1.1", "255.255.255.0"), 0);
}

// A process is alive while one of that command name runs.
TEST(ProcessTest, AliveByCommandName)
{
    EXPECT_EQ(OLIBCIsProcAlive("no-such-process-name"), 0);
    char comm[64] = {0};
    FILE* fp = fopen("/proc/self/comm", "r");
    ASSERT_NE(fp, nullptr);
    ASSERT_NE(fgets(comm, sizeof(comm), fp), nullptr);
    fclose(fp);
    comm[strcspn(comm, "\n")] = '\0';
    EXPECT_EQ(OLIBCIsProcAlive(comm), 1);
}
