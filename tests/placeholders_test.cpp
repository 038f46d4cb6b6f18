// The DNS placeholder (dnsmasq's DNS off while "named" runs) and the
// static-host placeholder (the reservations carried to dnsmasq).
#include "dnsmasq_check.h"
#include "lease_actions_fixture.h"
#include "module_test.h"
#include "named_process.h"
#include "subnet_fixture.h"
#include "unit_log.h"

#include "conf/placeholders.h"

#include <syslog.h>
#include <unistd.h>

#include <filesystem>
#include <string>

using orva_test::kEnabledInfo;
using orva_test::kStaticHostsFile;
using orva_test::kStaticPlaceholderConf;
using orva_test::kStaticPlaceholderHead;
using orva_test::kStaticPlaceholderInfo;
using orva_test::ModuleTest;

namespace {

constexpr const char* kDnsConf = "/etc/dhcpd/dhcpd-dns-dns.conf";
constexpr const char* kDnsInfo = "/etc/dhcpd/dhcpd-dns-dns.info";

constexpr const char* kDnsPlaceholder = "port=0\n"
                                        "interface=dns\n"
                                        "dhcp-range=set:dns,127.0.0.1,127.0.0.1,255.255.255.0,86400\n"
                                        "dhcp-option=tag:dns,option:router,127.0.0.1\n"
                                        "dhcp-option=tag:dns,option:dns-server,127.0.0.1\n";

class PlaceholdersTest : public ModuleTest {};

} // namespace

// The DNS placeholder exists exactly while "named" runs, holds exactly its five
// lines whatever was there before, and a repeated decision changes nothing.
TEST_F(PlaceholdersTest, DnsPlaceholderFollowsNamed)
{
    orva_test::NamedProcess named;
    if (named.othersRun())
        GTEST_SKIP() << "a process named \"named\" already runs on this machine";

    root.write(kDnsConf, kDnsPlaceholder);
    root.write(kDnsInfo, kEnabledInfo);
    EXPECT_EQ(ORVADHCPDecideDisableDNS(), 1);
    EXPECT_FALSE(root.exists(kDnsConf));
    EXPECT_FALSE(root.exists(kDnsInfo));

    ASSERT_TRUE(named.start()) << "cannot run a process named \"named\"";
    root.write(kDnsConf, "port=53\ninterface=eth0\nleft=over\n");
    root.write(kDnsInfo, "enable=\"no\"\nother=\"x\"\n");
    for (int decision = 1; decision <= 2; ++decision) {
        SCOPED_TRACE(decision);
        EXPECT_EQ(ORVADHCPDecideDisableDNS(), 1) << orva_test::logText();
        EXPECT_EQ(root.read(kDnsConf), kDnsPlaceholder);
        EXPECT_EQ(root.read(kDnsInfo), kEnabledInfo);
    }
    EXPECT_TRUE(orva_test::capturedLog().empty()) << orva_test::logText();

    named.stop();
    EXPECT_EQ(ORVADHCPDecideDisableDNS(), 1);
    EXPECT_FALSE(root.exists(kDnsConf));
    EXPECT_FALSE(root.exists(kDnsInfo));
}

// A placeholder file that cannot be made is logged with its path and yields 0.
TEST_F(PlaceholdersTest, DnsPlaceholderTouchFailure)
{
    orva_test::NamedProcess named;
    ASSERT_TRUE(named.start()) << "cannot run a process named \"named\"";
    std::filesystem::remove_all(root.path("/etc/dhcpd"));
    EXPECT_EQ(ORVADHCPDecideDisableDNS(), 0);
    EXPECT_EQ(orva_test::countUnitMessages(LOG_ERR, "orvadhcp_decide_enable_dns_server",
                                           "File [/etc/dhcpd/dhcpd-dns-dns.conf] touch failed."),
              1)
        << orva_test::logText();
}

// Without a static-host file the placeholder holds its four lines only.
TEST_F(PlaceholdersTest, StaticPlaceholderWithoutHosts)
{
    root.write(kStaticPlaceholderConf, "stale\n");
    EXPECT_EQ(ORVADHCPGenFakeStaticFile(), 1);
    EXPECT_EQ(root.read(kStaticPlaceholderConf), kStaticPlaceholderHead);
    EXPECT_EQ(root.read(kStaticPlaceholderInfo), kEnabledInfo);
    EXPECT_TRUE(orva_test::capturedLog().empty()) << orva_test::logText();
}

// Every line of the static-host file follows the four lines, in file order and
// unchanged, whoever wrote it; a last line without its end gets one.
TEST_F(PlaceholdersTest, StaticPlaceholderCopiesEveryHostLine)
{
    const std::string longLine = "dhcp-host=aa:bb:cc:dd:ee:01,pc," + std::string(5000, 'x');
    root.write(kStaticHostsFile, "dhcp-host=aa:bb:cc:dd:ee:ff,pc1,192.168.1.10,86400\n"
                                 "# written by hand\n"
                                 "\n" +
                                     longLine + "\n" + "dhcp-host=id:00:01:00:01:aa:bb,pc2,[2001:db8::10],86400");
    root.write(kStaticPlaceholderInfo, "enable=\"no\"\n");
    EXPECT_EQ(ORVADHCPGenFakeStaticFile(), 1);
    EXPECT_EQ(root.read(kStaticPlaceholderConf), kStaticPlaceholderHead +
                                                     "dhcp-host=aa:bb:cc:dd:ee:ff,pc1,192.168.1.10,86400\n"
                                                     "# written by hand\n"
                                                     "\n" +
                                                     longLine + "\n" +
                                                     "dhcp-host=id:00:01:00:01:aa:bb,pc2,[2001:db8::10],86400\n");
    EXPECT_EQ(root.read(kStaticPlaceholderInfo), kEnabledInfo);
}

// A failed step yields 0 and is logged; a placeholder that cannot be rebuilt
// whole stays as it was.
TEST_F(PlaceholdersTest, StaticPlaceholderFailures)
{
    root.write(kStaticPlaceholderConf, "previous placeholder\n");
    std::filesystem::create_directories(root.path(kStaticHostsFile)); // opens, but cannot be read
    EXPECT_EQ(ORVADHCPGenFakeStaticFile(), 0);
    EXPECT_EQ(root.read(kStaticPlaceholderConf), "previous placeholder\n");
    EXPECT_TRUE(orva_test::logged(LOG_ERR, "orvadhcp_generate_fake_static_file:")) << orva_test::logText();
    EXPECT_TRUE(orva_test::logged(LOG_ERR, "ORVADHCPGenFakeStaticFile")) << orva_test::logText();
    std::filesystem::remove(root.path(kStaticHostsFile));

    orva_test::clearLog();
    root.remove(kStaticPlaceholderInfo);
    ASSERT_EQ(symlink("/no/such/dir/info", root.path(kStaticPlaceholderInfo).c_str()), 0);
    EXPECT_EQ(ORVADHCPGenFakeStaticFile(), 0);
    EXPECT_EQ(orva_test::countUnitMessages(LOG_ERR, "orvadhcp_generate_fake_static_file",
                                           "File [/etc/dhcpd/dhcpd-static-static.info] touch failed."),
              1)
        << orva_test::logText();
}

// A static-host placeholder .conf that cannot be made is logged with its path,
// as the .info is, and yields 0.
TEST_F(PlaceholdersTest, StaticPlaceholderConfTouchFailure)
{
    std::filesystem::remove_all(root.path("/etc/dhcpd"));
    EXPECT_EQ(ORVADHCPGenFakeStaticFile(), 0);
    EXPECT_EQ(orva_test::countUnitMessages(LOG_ERR, "orvadhcp_generate_fake_static_file",
                                           "File [/etc/dhcpd/dhcpd-static-static.conf] touch failed."),
              1)
        << orva_test::logText();
    EXPECT_EQ(orva_test::capturedLog().size(), 1u) << orva_test::logText();
}

// dnsmasq takes both placeholders, together with the host lines the reservation
// write produces.
TEST_F(PlaceholdersTest, DnsmasqTakesThePlaceholders)
{
    ORVA_SKIP_WITHOUT_DNSMASQ();
    orva_test::NamedProcess named;
    ASSERT_TRUE(named.start()) << "cannot run a process named \"named\"";
    root.write(kStaticHostsFile, "dhcp-host=aa:bb:cc:dd:ee:ff,pc1,192.168.1.10,86400\n"
                                 "dhcp-host=id:00:01:00:01:aa:bb,pc2,[2001:db8::10],86400\n");
    ASSERT_EQ(ORVADHCPDecideDisableDNS(), 1);
    ASSERT_EQ(ORVADHCPGenFakeStaticFile(), 1);
    EXPECT_EQ(orva_test::dnsmasqRefusal({root.path(kDnsConf), root.path(kStaticPlaceholderConf)}), "");
}

namespace {

// A call that restarts dnsmasq.
struct RestartingCall {
    const char* api;
    const char* method;
    std::string params;
};

} // namespace

// Every call that restarts dnsmasq decides the DNS placeholder first: while
// "named" runs, the restart finds it (dnsmasq off port 53), and once "named"
// is gone, a stale one has gone before the restart.
TEST_F(PlaceholdersTest, EveryRestartFindsTheDnsPlaceholderAsNamedWants)
{
    orva_test::NamedProcess named;
    if (named.othersRun())
        GTEST_SKIP() << "a process named \"named\" already runs on this machine";
    orva_test::layOutApplianceRoot(root);
    // The network script notes the DNS placeholder it finds.
    const std::string dhcpd = root.path("/etc/dhcpd");
    root.write("/etc/rc.network", "#!/bin/sh\nif [ -f '" + dhcpd + "/dhcpd-dns-dns.conf' ]; then cat '" + dhcpd +
                                      "/dhcpd-dns-dns.conf' '" + dhcpd +
                                      "/dhcpd-dns-dns.info'; else echo none; fi > '" + root.path("/restart-dns") +
                                      "'\n");
    chmod(root.path("/etc/rc.network").c_str(), 0755);
    const auto calls = [](const char* leaseIp) {
        return std::vector<RestartingCall>{
            {"ORVA.Core.Network.DHCPServer.WPAD", "set",
             R"({"ifname": "eth0", "enable": true, "url": "http://10.213.0.1/wpad.dat"})"},
            {"ORVA.Core.Network.DHCPServer.PXE", "set",
             R"({"ifname": "eth0", "enable": true, "startip": "10.213.0.160", "endip": "10.213.0.199",
                 "netmask": "255.255.255.0", "gateway": "10.213.0.1", "dns": "10.213.0.1",
                 "bootloader": "pxelinux.0"})"},
            {"ORVA.Core.Network.DHCPServer.Reservation", "set",
             R"({"reservationData": [{"mac": "02:13:00:00:00:20", "ip": "10.213.0.50", "hostname": "pc"}]})"},
            {"ORVA.Core.Network.DHCPServer.Lease", "reserve",
             std::string(R"({"ifname": "eth0", "ip": ")") + leaseIp + "\"}"},
            {"ORVA.Core.Network.DHCPServer", "set",
             R"({"ifname": "eth0", "enable": true, "leasetime": 90, "pdns": "10.213.0.1",
                 "subnetData": [{"activated": true, "startip": "10.213.0.100", "endip": "10.213.0.149",
                                 "netmask": "255.255.255.0", "gateway": "10.213.0.1"}]})"},
        };
    };
    ASSERT_TRUE(named.start()) << "cannot run a process named \"named\"";
    for (const RestartingCall& c : calls(orva_test::kLeaseA)) {
        SCOPED_TRACE(std::string(c.api) + " " + c.method + " while named runs");
        root.remove(kDnsConf);
        root.remove(kDnsInfo);
        const orva_test::ApiReply reply = orva_test::callApi(c.api, 1, c.method, orva_test::parseJson(c.params));
        ASSERT_FALSE(reply.error) << reply.body.toStyledString() << orva_test::logText();
        EXPECT_EQ(root.read("/restart-dns"), std::string(kDnsPlaceholder) + kEnabledInfo);
    }
    named.stop();
    for (const RestartingCall& c : calls(orva_test::kLeaseB)) {
        SCOPED_TRACE(std::string(c.api) + " " + c.method + " without named");
        root.write(kDnsConf, kDnsPlaceholder);
        root.write(kDnsInfo, kEnabledInfo);
        const orva_test::ApiReply reply = orva_test::callApi(c.api, 1, c.method, orva_test::parseJson(c.params));
        ASSERT_FALSE(reply.error) << reply.body.toStyledString() << orva_test::logText();
        EXPECT_EQ(root.read("/restart-dns"), "none\n");
        EXPECT_FALSE(root.exists(kDnsConf));
    }
}
