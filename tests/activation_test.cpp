// Activation tests, switching an interface off, clean-up of vanished subnets,
// the access-point test and the restart.
#include "module_test.h"
#include "unit_log.h"

#include "conf/activation.h"

#include <syslog.h>

#include <map>
#include <string>
#include <vector>

using orva_test::ModuleTest;

namespace {

std::string info(const std::string& tag)
{
    return "/etc/dhcpd/dhcpd-eth0-" + tag + ".info";
}

std::string conf(const std::string& tag)
{
    return "/etc/dhcpd/dhcpd-eth0-" + tag + ".conf";
}

std::string enableLine(const std::string& value)
{
    return "enable=\"" + value + "\"\n";
}

// tag -> enable value of the .info files to write.
void writeInfos(const orva_test::TestRoot& root, const std::map<std::string, std::string>& infos)
{
    for (const auto& i : infos)
        root.write(info(i.first), enableLine(i.second));
}

constexpr const char* kApConf = "/etc/dhcpd/dhcpd-lbr0-lbr0.conf";
constexpr const char* kApConfText = "interface=lbr0\n"
                                    "dhcp-range=set:lbr0,192.168.100.10,192.168.100.50,255.255.255.0,86400\n"
                                    "dhcp-option=tag:lbr0,option:router,192.168.100.1\n"
                                    "dhcp-option=tag:lbr0,option:dns-server,192.168.100.1\n";

} // namespace

// The interface is on as soon as one subnet says exactly "yes"; the walk stops at the
// first missing index, then only the PXE subnet counts.
TEST_F(ModuleTest, IsDHCPDActivateWalksUpToTheFirstGap)
{
    struct Case {
        const char* what;
        std::map<std::string, std::string> infos;
        int result;
    } cases[] = {
        {"second subnet on", {{"eth00", "no"}, {"eth01", "yes"}}, 0},
        {"subnet behind a gap", {{"eth01", "yes"}}, -1},
        {"behind a gap, PXE on", {{"eth01", "yes"}, {"pxe", "yes"}}, 0},
        {"PXE off", {{"eth00", "no"}, {"pxe", "no"}}, -1},
        {"case counts", {{"eth00", "Yes"}, {"pxe", "YES"}}, -1},
        {"nothing", {}, -1},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.what);
        for (const char* tag : {"eth00", "eth01", "pxe"})
            root.remove(info(tag));
        writeInfos(root, k.infos);
        EXPECT_EQ(isDHCPDActivate("eth0"), k.result);
    }
    writeInfos(root, {{"eth00", "yes"}});
    EXPECT_EQ(isDHCPDActivate(""), -1);
    EXPECT_EQ(isDHCPDActivate(nullptr), -1);
}

// 0 ("on") only for an .info whose enable is exactly "yes".
TEST_F(ModuleTest, IsIfTagEnableIsInverted)
{
    root.write(info("eth00"), enableLine("yes"));
    root.write(info("eth01"), enableLine("no"));
    root.write(info("eth02"), enableLine("Yes"));
    root.write(info("eth03"), "other=\"yes\"\n");
    EXPECT_EQ(isIfTagEnable("eth0", "eth00"), 0);
    EXPECT_EQ(isIfTagEnable("eth0", "eth01"), -1);
    EXPECT_EQ(isIfTagEnable("eth0", "eth02"), -1);
    EXPECT_EQ(isIfTagEnable("eth0", "eth03"), -1);
    EXPECT_EQ(isIfTagEnable("eth0", "eth09"), -1);
    EXPECT_EQ(isIfTagEnable("eth0", "pxe"), -1);
}

// The global switch is on only for exactly "yes".
TEST_F(ModuleTest, GlobalSwitch)
{
    EXPECT_FALSE(isDHCPGlobalEnable());
    root.write("/etc/dhcpd/dhcpd.info", "lease=\"1\"\nenable=\"yes\"\n");
    EXPECT_TRUE(isDHCPGlobalEnable());
    root.write("/etc/dhcpd/dhcpd.info", "enable=\"yess\"\n");
    EXPECT_FALSE(isDHCPGlobalEnable());
}

// Switching off sets every contiguous .info and the PXE one to "no" and leaves the .conf files.
TEST_F(ModuleTest, DisableDHCPServer)
{
    EXPECT_EQ(disableDHCPServer("eth0"), 0);
    EXPECT_EQ(disableDHCPServer(""), -1);
    EXPECT_EQ(disableDHCPServer(nullptr), -1);

    writeInfos(root, {{"pxe", "yes"}});
    EXPECT_EQ(disableDHCPServer("eth0"), 1);
    EXPECT_EQ(root.read(info("pxe")), enableLine("no"));

    writeInfos(root, {{"eth00", "yes"}, {"eth01", "no"}, {"eth03", "yes"}, {"pxe", "yes"}});
    root.write(conf("eth00"), "interface=eth0\n");
    EXPECT_EQ(disableDHCPServer("eth0"), 1);
    EXPECT_EQ(root.read(info("eth00")), enableLine("no"));
    EXPECT_EQ(root.read(info("eth01")), enableLine("no"));
    EXPECT_EQ(root.read(info("eth03")), enableLine("yes")); // behind the gap
    EXPECT_EQ(root.read(info("pxe")), enableLine("no"));
    EXPECT_EQ(root.read(conf("eth00")), "interface=eth0\n");
    EXPECT_FALSE(root.exists(info("eth02")));
}

// Clean-up deletes the contiguous run from the start index; a file behind a gap stays.
TEST_F(ModuleTest, RemoveUnusedStopsAtTheFirstGap)
{
    using Remover = int (*)(const char*, int);
    const struct {
        const char* what;
        Remover remove;
        std::string (*path)(const std::string&);
    } kinds[] = {{"conf", removeUnusedConf, conf}, {"info", removeUnusedInfo, info}};
    for (const auto& k : kinds) {
        SCOPED_TRACE(k.what);
        for (const char* tag : {"eth00", "eth01", "eth02", "eth03", "eth05"})
            root.write(k.path(tag), "x\n");
        EXPECT_EQ(k.remove("eth0", 2), 0);
        EXPECT_TRUE(root.exists(k.path("eth00")));
        EXPECT_TRUE(root.exists(k.path("eth01")));
        EXPECT_FALSE(root.exists(k.path("eth02")));
        EXPECT_FALSE(root.exists(k.path("eth03")));
        EXPECT_TRUE(root.exists(k.path("eth05")));
        EXPECT_EQ(k.remove("eth0", 7), 0);
        EXPECT_EQ(k.remove("", 0), -1);
        EXPECT_EQ(k.remove(nullptr, 0), -1);
        // A negative start is no index: nothing is deleted.
        EXPECT_EQ(k.remove("eth0", -1), -1);
        EXPECT_TRUE(root.exists(k.path("eth00")));
    }
    // Each kind deletes only its own files.
    root.write(conf("eth06"), "x\n");
    EXPECT_EQ(removeUnusedInfo("eth0", 0), 0);
    EXPECT_TRUE(root.exists(conf("eth00")));
    EXPECT_TRUE(root.exists(conf("eth06")));
}

// Interface names match exactly and case-sensitively.
TEST_F(ModuleTest, IsIfnameExistIsExact)
{
    root.setInterfaces({{"eth0.10", 3}, {"ETH0", 0}, {"bond0", 1}});
    EXPECT_FALSE(isIfnameExist("eth0"));
    EXPECT_FALSE(isIfnameExist("bond"));
    EXPECT_FALSE(isIfnameExist(""));
    EXPECT_FALSE(isIfnameExist(nullptr));
    EXPECT_TRUE(isIfnameExist("eth0.10"));
    EXPECT_TRUE(isIfnameExist("bond0"));
    root.setInterfaces({});
    EXPECT_FALSE(isIfnameExist("bond0"));
}

// The access-point test: absent pair no clash, unreadable pair a clash, a hit under
// either netmask a clash.
TEST_F(ModuleTest, IsSameApSubnet)
{
    EXPECT_EQ(isSameApSubnet("192.168.100.20", "255.255.255.0"), 0);

    const std::string routerLine = "dhcp-option=tag:lbr0,option:router,192.168.100.1\n";
    std::string noRouter = kApConfText;
    noRouter.erase(noRouter.find(routerLine), routerLine.size());
    root.write(kApConf, noRouter);
    EXPECT_EQ(isSameApSubnet("10.0.0.1", "255.255.255.0"), -1);

    root.write(kApConf, kApConfText);
    struct Case {
        const char* ip;
        const char* netmask;
        bool clash;
    } cases[] = {
        {"192.168.100.20", "255.255.255.0", true},
        {"192.168.100.200", "255.255.255.252", true}, // only under the access point's own netmask
        {"192.168.7.20", "255.255.0.0", true},        // only under the caller's netmask
        {"192.168.101.20", "255.255.255.0", false},
        {"10.0.0.1", "255.0.0.0", false},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(std::string(k.ip) + "/" + k.netmask);
        EXPECT_EQ(isSameApSubnet(k.ip, k.netmask) != 0, k.clash);
    }
    // The module's own subnets of an interface lbr0 are no access-point subnet.
    root.remove(kApConf);
    root.write("/etc/dhcpd/dhcpd-lbr0-lbr00.conf", kApConfText);
    EXPECT_EQ(isSameApSubnet("192.168.100.20", "255.255.255.0"), 0);
}

// The restart runs the network script once and hands back its status; only 1 is logged.
TEST_F(ModuleTest, RestartRunsTheNetworkScript)
{
    struct Case {
        int exitCode;
        bool logs;
    } cases[] = {{0, false}, {1, true}, {2, false}};
    int runs = 0;
    for (const Case& k : cases) {
        SCOPED_TRACE(k.exitCode);
        orva_test::clearLog();
        root.installRecordingNetworkScript(k.exitCode);
        EXPECT_EQ(restartDHCPServer(), k.exitCode);
        EXPECT_EQ(root.networkScriptRuns(), ++runs);
        EXPECT_EQ(orva_test::countUnitMessages(LOG_ERR, "orvadhcp", "Failed to restart DHCP SERVER"), k.logs ? 1 : 0)
            << orva_test::logText();
        EXPECT_EQ(orva_test::capturedLog().size(), k.logs ? 1u : 0u);
    }
    EXPECT_EQ(root.read("/etc/rc.network.runs"), "nat-restart-dhcp\nnat-restart-dhcp\nnat-restart-dhcp\n");

    // A script that cannot be started is no "1": not logged.
    orva_test::clearLog();
    root.remove("/etc/rc.network");
    EXPECT_LT(restartDHCPServer(), 0);
    EXPECT_TRUE(orva_test::capturedLog().empty()) << orva_test::logText();
}
