// The per-subnet pair: its file formats, the reader and the writer.
#include "module_test.h"
#include "subnet_fixture.h"
#include "unit_log.h"

#include "conf/subnet_files.h"

#include <syslog.h>

#include <cstring>
#include <filesystem>
#include <string>

using orva_test::exampleSubnetRecord;
using orva_test::kExampleSubnetConf;
using orva_test::ModuleTest;

namespace {

constexpr const char* kConf = "/etc/dhcpd/dhcpd-eth0-eth00.conf";
constexpr const char* kInfo = "/etc/dhcpd/dhcpd-eth0-eth00.info";

void expectSameSettings(const DHCP_SERVER_CONF& got, const DHCP_SERVER_CONF& want)
{
    EXPECT_EQ(got.iLeaseTime, want.iLeaseTime);
    EXPECT_STREQ(got.szStartIP, want.szStartIP);
    EXPECT_STREQ(got.szEndIP, want.szEndIP);
    EXPECT_STREQ(got.szIfName, want.szIfName);
    EXPECT_STREQ(got.szDomain, want.szDomain);
    EXPECT_STREQ(got.szPDNS, want.szPDNS);
    EXPECT_STREQ(got.szSDNS, want.szSDNS);
    EXPECT_STREQ(got.szNetmask, want.szNetmask);
    EXPECT_STREQ(got.szGateway, want.szGateway);
    EXPECT_STREQ(got.szTag, want.szTag);
}

} // namespace

// The worked example is written byte for byte, the .info first line "yes".
TEST_F(ModuleTest, WritesTheWorkedExampleByteForByte)
{
    const DHCP_SERVER_CONF c = exampleSubnetRecord();
    ASSERT_EQ(ORVADHCPSetDhcpServerConfigFiles(&c, 1), 1) << orva_test::logText();
    EXPECT_EQ(root.read(kConf), kExampleSubnetConf);
    EXPECT_EQ(root.read(kInfo), "enable=\"yes\"\n");
    // Nothing else is left in the directory (no temporary copies).
    EXPECT_EQ(root.list("/etc/dhcpd"), (std::vector<std::string>{"dhcpd-eth0-eth00.conf", "dhcpd-eth0-eth00.info"}));
    EXPECT_EQ(orva::formatEnableInfo(false), "enable=\"no\"\n");
}

// The optional lines: domain lines only with a domain, the DNS line with one or two servers.
TEST(SubnetFormatTest, OptionalLines)
{
    DHCP_SERVER_CONF c = exampleSubnetRecord();
    c.szDomain[0] = '\0';
    strcpy(c.szSDNS, "8.8.8.8");
    c.iLeaseTime = -1;
    EXPECT_EQ(orva::formatSubnetConf(c), "interface=eth0\n"
                                         "dhcp-range=set:eth00,192.168.1.100,192.168.1.200,255.255.255.0,-1\n"
                                         "dhcp-option=tag:eth00,option:router,192.168.1.1\n"
                                         "dhcp-option=tag:eth00,option:dns-server,192.168.1.1,8.8.8.8\n");
}

// File names of a pair and the tags of ordinary subnets.
TEST(SubnetFormatTest, NamesAndTags)
{
    EXPECT_EQ(orva::subnetConfPath("eth0", "eth00"), kConf);
    EXPECT_EQ(orva::subnetInfoPath("eth0", "pxe"), "/etc/dhcpd/dhcpd-eth0-pxe.info");
    EXPECT_EQ(orva::ordinaryTag("bond0", 12), "bond012");
}

// A record written enabled reads back whole, the enable flag 1.
TEST_F(ModuleTest, RoundTrip)
{
    struct Case {
        const char* what;
        const char* domain;
        const char* sdns;
        int lease;
    } cases[] = {
        {"example", "lan", "", 86400},
        {"two DNS servers, no domain", "", "8.8.4.4", 0},
        {"domain of 254 characters", nullptr, "", 3600},
    };
    const std::string longest(254, 'd');
    for (const Case& k : cases) {
        SCOPED_TRACE(k.what);
        DHCP_SERVER_CONF c = exampleSubnetRecord();
        strcpy(c.szDomain, k.domain != nullptr ? k.domain : longest.c_str());
        strcpy(c.szSDNS, k.sdns);
        c.iLeaseTime = k.lease;
        ASSERT_EQ(ORVADHCPSetDhcpServerConfigFiles(&c, 1), 1);

        DHCP_SERVER_CONF got;
        memset(&got, 0x5a, sizeof(got));
        ASSERT_EQ(ORVADHCPGetDhcpServerConf("eth00", "eth0", &got), 1) << orva_test::logText();
        EXPECT_EQ(got.iEnable, 1);
        EXPECT_EQ(got.iReserved, 0);
        EXPECT_EQ(got.szReserved[0], '\0');
        expectSameSettings(got, c);
    }
}

// A disabled write touches only the .info; the old settings read back switched off.
TEST_F(ModuleTest, DisabledWriteKeepsTheConf)
{
    const DHCP_SERVER_CONF c = exampleSubnetRecord();
    ASSERT_EQ(ORVADHCPSetDhcpServerConfigFiles(&c, 1), 1);
    DHCP_SERVER_CONF changed = c;
    strcpy(changed.szStartIP, "10.0.0.1");
    ASSERT_EQ(ORVADHCPSetDhcpServerConfigFiles(&changed, 0), 1);
    EXPECT_EQ(root.read(kConf), kExampleSubnetConf);
    EXPECT_EQ(root.read(kInfo), "enable=\"no\"\n");

    DHCP_SERVER_CONF got = {};
    ASSERT_EQ(ORVADHCPGetDhcpServerConf("eth00", "eth0", &got), 1);
    EXPECT_EQ(got.iEnable, 0);
    expectSameSettings(got, c);

    // Without an earlier .conf a disabled write leaves it missing.
    DHCP_SERVER_CONF other = exampleSubnetRecord();
    strcpy(other.szTag, "eth01");
    ASSERT_EQ(ORVADHCPSetDhcpServerConfigFiles(&other, 0), 1);
    EXPECT_EQ(root.read("/etc/dhcpd/dhcpd-eth0-eth01.info"), "enable=\"no\"\n");
    EXPECT_FALSE(root.exists("/etc/dhcpd/dhcpd-eth0-eth01.conf"));
}

// Range and DNS lines of other shapes than the writer's.
TEST_F(ModuleTest, ReadsRangeAndDnsShapes)
{
    struct Case {
        const char* range;
        const char* dns;
        int lease;
        const char* pdns;
        const char* sdns;
    } cases[] = {
        {"set:eth00,10.0.0.2,10.0.0.9,255.0.0.0", "192.168.1.1", -1, "192.168.1.1", ""},
        {"set:eth00,10.0.0.2,10.0.0.9,255.0.0.0,0", "1.1.1.1,2.2.2.2", 0, "1.1.1.1", "2.2.2.2"},
        {"set:eth00,10.0.0.2,10.0.0.9,255.0.0.0,90", "1.1.1.1,2.2.2.2,3.3.3.3", 90, "", ""},
        // Empty items are dropped: the secondary server moves up.
        {"set:eth00,10.0.0.2,10.0.0.9,255.0.0.0,60", ",2.2.2.2", 60, "2.2.2.2", ""},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.range + std::string(" / ") + k.dns);
        root.write(kConf, std::string("interface=eth0\ndhcp-range=") + k.range +
                              "\ndhcp-option=tag:eth00,option:router,10.0.0.1\n"
                              "dhcp-option=tag:eth00,option:dns-server," +
                              k.dns + "\n");
        DHCP_SERVER_CONF got = {};
        ASSERT_EQ(ORVADHCPGetDhcpServerConf("eth00", "eth0", &got), 1) << orva_test::logText();
        EXPECT_EQ(got.iLeaseTime, k.lease);
        EXPECT_STREQ(got.szStartIP, "10.0.0.2");
        EXPECT_STREQ(got.szEndIP, "10.0.0.9");
        EXPECT_STREQ(got.szNetmask, "255.0.0.0");
        EXPECT_STREQ(got.szPDNS, k.pdns);
        EXPECT_STREQ(got.szSDNS, k.sdns);
        EXPECT_STREQ(got.szGateway, "10.0.0.1");
        EXPECT_STREQ(got.szDomain, "");
    }
}

// A .conf that lacks a required line yields 0 and says which key is missing.
TEST_F(ModuleTest, MissingLinesFailTheRead)
{
    struct Case {
        const char* dropped;
        const char* message;
    } cases[] = {
        {"dhcp-range=", "Failed to get key dhcp-range"},
        {"option:dns-server", "Failed to get key dhcp-option"},
        {"option:router", "Failed to get key dhcp-option"},
        {"interface=", "Failed to get key interface in /etc/dhcpd/dhcpd-eth0-eth00.conf"},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.dropped);
        orva_test::clearLog();
        std::string text;
        std::string all = kExampleSubnetConf;
        for (size_t start = 0; start < all.size();) {
            const size_t end = all.find('\n', start) + 1;
            const std::string line = all.substr(start, end - start);
            if (line.find(k.dropped) == std::string::npos)
                text += line;
            start = end;
        }
        root.write(kConf, text);
        DHCP_SERVER_CONF got = {};
        EXPECT_EQ(ORVADHCPGetDhcpServerConf("eth00", "eth0", &got), 0);
        EXPECT_EQ(orva_test::countUnitMessages(LOG_ERR, "net_get_dhcp_server_conf", k.message), 1)
            << orva_test::logText();
        EXPECT_EQ(orva_test::capturedLog().size(), 1u) << orva_test::logText();
    }
}

// A missing .conf yields 0 at once: nothing logged, the caller's record untouched.
TEST_F(ModuleTest, MissingConfLeavesTheRecord)
{
    DHCP_SERVER_CONF got = exampleSubnetRecord();
    EXPECT_EQ(ORVADHCPGetDhcpServerConf("eth00", "eth0", &got), 0);
    expectSameSettings(got, exampleSubnetRecord());
    EXPECT_TRUE(orva_test::capturedLog().empty()) << orva_test::logText();
    EXPECT_EQ(ORVADHCPGetDhcpServerConf(nullptr, "eth0", &got), 0);
    EXPECT_EQ(ORVADHCPGetDhcpServerConf("eth00", nullptr, &got), 0);
    root.write(kConf, kExampleSubnetConf);
    EXPECT_EQ(ORVADHCPGetDhcpServerConf("eth00", "eth0", nullptr), 0);
}

// Only an .info whose "enable" is exactly "yes" switches the subnet on.
TEST_F(ModuleTest, EnableFlagNeedsExactlyYes)
{
    root.write(kConf, kExampleSubnetConf);
    struct Case {
        const char* info; // nullptr: no .info
        int enable;
    } cases[] = {
        {nullptr, 0},           {"enable=\"Yes\"\n", 0}, {"enable=\"no\"\n", 0},
        {"other=\"yes\"\n", 0}, {"enable=\"yes\"\n", 1}, {"enable=yes\n", 1},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.info != nullptr ? k.info : "(none)");
        if (k.info != nullptr)
            root.write(kInfo, k.info);
        else
            root.remove(kInfo);
        DHCP_SERVER_CONF got = {};
        ASSERT_EQ(ORVADHCPGetDhcpServerConf("eth00", "eth0", &got), 1);
        EXPECT_EQ(got.iEnable, k.enable);
    }
}

// Long values are cut to their members: a 300-character domain is written whole and
// reads back as 254 characters, an interface name as 15.
TEST_F(ModuleTest, LongValuesAreCutOnReading)
{
    const std::string domain(300, 'x');
    DHCP_SERVER_CONF c = exampleSubnetRecord();
    strcpy(c.szDomain, domain.c_str());
    ASSERT_EQ(ORVADHCPSetDhcpServerConfigFiles(&c, 1), 1);
    EXPECT_NE(root.read(kConf).find("option:domain-search," + domain + "\n"), std::string::npos);
    DHCP_SERVER_CONF got = {};
    ASSERT_EQ(ORVADHCPGetDhcpServerConf("eth00", "eth0", &got), 1);
    EXPECT_EQ(std::string(got.szDomain), domain.substr(0, 254));

    std::string text = kExampleSubnetConf;
    text.replace(0, strlen("interface=eth0"), "interface=averyverylongifname0");
    root.write(kConf, text);
    ASSERT_EQ(ORVADHCPGetDhcpServerConf("eth00", "eth0", &got), 1);
    EXPECT_STREQ(got.szIfName, "averyverylongif");
}

// An option's value is what follows the last comma; a missing domain line is no error.
TEST_F(ModuleTest, OptionValueIsTheLastItem)
{
    root.write(kConf, "interface=eth0\ndhcp-option=tag:eth00,option:domain-search,a,b.lan\n");
    char value[64] = "untouched";
    EXPECT_EQ(getDhcpOptionValue(kConf, "option:domain-search", value, sizeof(value)), 1);
    EXPECT_STREQ(value, "b.lan");
    char small[3];
    EXPECT_EQ(getDhcpOptionValue(kConf, "option:domain-search", small, sizeof(small)), 1);
    EXPECT_STREQ(small, "b.");

    root.write(kConf, "interface=eth0\n");
    strcpy(value, "untouched");
    EXPECT_EQ(getDhcpOptionValue(kConf, "option:domain-search", value, sizeof(value)), 1);
    EXPECT_STREQ(value, "untouched");
    EXPECT_TRUE(orva_test::capturedLog().empty()) << orva_test::logText();
    EXPECT_EQ(getDhcpOptionValue(kConf, "option:router", value, sizeof(value)), 0);
    EXPECT_EQ(orva_test::countUnitMessages(LOG_ERR, "net_get_dhcp_server_conf", "Failed to get key dhcp-option"), 1)
        << orva_test::logText();
}

// Failures of the writer are logged under its unit and leave no half-written file.
TEST_F(ModuleTest, WriterFailures)
{
    constexpr const char* unit = "net_set_dhcp_server_config_files";
    EXPECT_EQ(ORVADHCPSetDhcpServerConfigFiles(nullptr, 1), 0);
    EXPECT_EQ(orva_test::countUnitMessages(LOG_ERR, unit, "Bad parameters."), 1) << orva_test::logText();

    const DHCP_SERVER_CONF c = exampleSubnetRecord();

    // The .conf cannot be replaced: the .info already says "yes".
    orva_test::clearLog();
    std::filesystem::create_directory(root.path(kConf));
    EXPECT_EQ(ORVADHCPSetDhcpServerConfigFiles(&c, 1), 0);
    EXPECT_EQ(root.read(kInfo), "enable=\"yes\"\n");
    EXPECT_EQ(orva_test::countUnitMessages(LOG_ERR, unit, "Failed to open file [/etc/dhcpd/dhcpd-eth0-eth00.conf]."),
              1)
        << orva_test::logText();
    EXPECT_EQ(orva_test::countUnitMessages(LOG_ERR, unit, "Failed to set config file of dhcp server [eth0]."), 1);
    std::filesystem::remove(root.path(kConf));

    // The .info cannot be replaced: the .conf keeps its old contents.
    orva_test::clearLog();
    root.write(kConf, "old\n");
    root.remove(kInfo);
    std::filesystem::create_directory(root.path(kInfo));
    EXPECT_EQ(ORVADHCPSetDhcpServerConfigFiles(&c, 1), 0);
    EXPECT_EQ(root.read(kConf), "old\n");
    EXPECT_EQ(orva_test::countUnitMessages(LOG_ERR, unit, "Failed to open file [/etc/dhcpd/dhcpd-eth0-eth00.info]."),
              1)
        << orva_test::logText();
    EXPECT_EQ(orva_test::capturedLog().size(), 1u);
    EXPECT_EQ(ORVADHCPSetDhcpServerConfigFiles(&c, 0), 0);
    std::filesystem::remove(root.path(kInfo));

    // No temporary file is left behind by the failures.
    EXPECT_EQ(root.list("/etc/dhcpd"), (std::vector<std::string>{"dhcpd-eth0-eth00.conf"}));
}

// The configuration directory is made when missing; when it cannot be, nothing is written.
TEST_F(ModuleTest, WriterMakesTheDirectory)
{
    const DHCP_SERVER_CONF c = exampleSubnetRecord();
    std::filesystem::remove_all(root.path("/etc/dhcpd"));
    ASSERT_EQ(ORVADHCPSetDhcpServerConfigFiles(&c, 1), 1) << orva_test::logText();
    EXPECT_EQ(root.read(kConf), kExampleSubnetConf);

    std::filesystem::remove_all(root.path("/etc/dhcpd"));
    root.write("/etc/dhcpd", "a file in the way\n");
    EXPECT_EQ(ORVADHCPSetDhcpServerConfigFiles(&c, 1), 0);
    EXPECT_EQ(orva_test::countUnitMessages(LOG_ERR, "net_set_dhcp_server_config_files",
                                           "Failed to mkdir [/etc/dhcpd]"),
              1)
        << orva_test::logText();
    EXPECT_EQ(root.read("/etc/dhcpd"), "a file in the way\n");
}

// Members without their NUL are read only up to their size.
TEST(SubnetFormatTest, UnterminatedMembersStayBounded)
{
    DHCP_SERVER_CONF c = exampleSubnetRecord();
    memset(c.szGateway, '9', sizeof(c.szGateway));
    strcpy(c.szReserved, "X"); // what an unbounded read would run into
    const std::string text = orva::formatSubnetConf(c);
    EXPECT_NE(text.find("option:router," + std::string(sizeof(c.szGateway), '9') + "\n"), std::string::npos);
}
