// The PXE subnet's pair: its .conf with the boot lines, its .info, the writer
// and the reader.
#include "dnsmasq_check.h"
#include "module_test.h"
#include "subnet_fixture.h"
#include "unit_log.h"

#include "conf/pxe_files.h"

#include <syslog.h>

#include <cstring>
#include <filesystem>
#include <string>

using orva_test::ModuleTest;

namespace {

constexpr const char* kConf = "/etc/dhcpd/dhcpd-eth0-pxe.conf";
constexpr const char* kInfo = "/etc/dhcpd/dhcpd-eth0-pxe.info";

// The worked example: the PXE subnet of eth0 offering netboot.0.
constexpr const char* kExampleConf = "interface=eth0\n"
                                     "dhcp-range=set:pxe,192.168.1.100,192.168.1.200,255.255.255.0,36000\n"
                                     "dhcp-option=tag:pxe,option:router,192.168.1.1\n"
                                     "dhcp-option=tag:pxe,option:dns-server,192.168.1.1\n"
                                     "dhcp-boot=tag:pxe,netboot.0\n"
                                     "dhcp-vendorclass=set:pxe,PXEClient\n";

// The worked example's subnet taken as the PXE subnet, switched on.
DHCP_PXE_SERVER_CONF exampleRecord()
{
    DHCP_PXE_SERVER_CONF p = {};
    p.stConf = orva_test::exampleSubnetRecord();
    DHCP_SERVER_CONF& c = p.stConf;
    c.iEnable = 1;
    c.iLeaseTime = 36000;
    // Zero-filled behind the text, as in a fresh record.
    memset(c.szDomain, 0, sizeof(c.szDomain));
    memset(c.szTag, 0, sizeof(c.szTag));
    strcpy(c.szTag, "pxe");
    strcpy(p.szBootLoader, "netboot.0");
    return p;
}

// Records that differ from the example in their optional members, and the
// switch they are written with.
struct Variant {
    const char* domain;
    const char* sdns;
    const char* boot;
    int enable;
};

constexpr Variant kVariants[] = {
    {"", "", "netboot.0", 1},
    {"lan", "8.8.4.4", "boot/pxelinux.0", 0},
    {"example.com", "", "", 1},
};

std::string variantName(const Variant& v)
{
    return std::string(v.domain) + "|" + v.sdns + "|" + v.boot;
}

// The example with the optional members of v; its flag stays 1.
DHCP_PXE_SERVER_CONF variantRecord(const Variant& v)
{
    DHCP_PXE_SERVER_CONF record = exampleRecord();
    strcpy(record.stConf.szDomain, v.domain);
    strcpy(record.stConf.szSDNS, v.sdns);
    strcpy(record.szBootLoader, v.boot);
    return record;
}

class PxeFilesTest : public ModuleTest {};

} // namespace

// The worked example is stored byte for byte, and nothing is logged.
TEST_F(PxeFilesTest, WritesTheExamplePair)
{
    const DHCP_PXE_SERVER_CONF record = exampleRecord();
    ASSERT_EQ(ORVANetSetDhcpPXEServerConfigFiles(&record, 1), 1) << orva_test::logText();
    EXPECT_EQ(root.read(kInfo), "enable=\"yes\"\n");
    EXPECT_EQ(root.read(kConf), kExampleConf);
    EXPECT_TRUE(orva_test::capturedLog().empty()) << orva_test::logText();
}

// A disabled PXE subnet keeps its whole fragment, boot lines included; the
// enable argument, not the record's flag, decides the .info.
TEST_F(PxeFilesTest, DisabledWriteKeepsTheWholeFragment)
{
    const DHCP_PXE_SERVER_CONF record = exampleRecord(); // its flag says 1
    ASSERT_EQ(ORVANetSetDhcpPXEServerConfigFiles(&record, 0), 1);
    EXPECT_EQ(root.read(kInfo), "enable=\"no\"\n");
    EXPECT_EQ(root.read(kConf), kExampleConf);
}

// The domain, second DNS server and boot lines appear only when their values are set.
TEST_F(PxeFilesTest, OptionalLines)
{
    const struct {
        const char* what;
        const char* domain;
        const char* sdns;
        const char* boot;
        const char* conf;
    } cases[] = {
        {"no boot loader", "", "", "",
         "interface=eth0\n"
         "dhcp-range=set:pxe,192.168.1.100,192.168.1.200,255.255.255.0,36000\n"
         "dhcp-option=tag:pxe,option:router,192.168.1.1\n"
         "dhcp-option=tag:pxe,option:dns-server,192.168.1.1\n"},
        {"domain and two DNS servers", "lan", "8.8.8.8", "pxelinux.0",
         "interface=eth0\n"
         "dhcp-range=set:pxe,192.168.1.100,192.168.1.200,255.255.255.0,36000\n"
         "dhcp-option=tag:pxe,option:router,192.168.1.1\n"
         "dhcp-option=tag:pxe,option:domain-search,lan\n"
         "dhcp-option=tag:pxe,option:domain-name,lan\n"
         "dhcp-option=tag:pxe,option:dns-server,192.168.1.1,8.8.8.8\n"
         "dhcp-boot=tag:pxe,pxelinux.0\n"
         "dhcp-vendorclass=set:pxe,PXEClient\n"},
    };
    for (const auto& k : cases) {
        SCOPED_TRACE(k.what);
        DHCP_PXE_SERVER_CONF record = exampleRecord();
        strcpy(record.stConf.szDomain, k.domain);
        strcpy(record.stConf.szSDNS, k.sdns);
        strcpy(record.szBootLoader, k.boot);
        ASSERT_EQ(ORVANetSetDhcpPXEServerConfigFiles(&record, 1), 1);
        EXPECT_EQ(root.read(kConf), k.conf);
    }
}

// What is written reads back whole: the common members, the switch and the boot loader.
TEST_F(PxeFilesTest, WriteThenReadRoundTrips)
{
    for (const Variant& k : kVariants) {
        SCOPED_TRACE(variantName(k));
        DHCP_PXE_SERVER_CONF written = variantRecord(k);
        written.stConf.iEnable = k.enable;
        ASSERT_EQ(ORVANetSetDhcpPXEServerConfigFiles(&written, k.enable), 1);

        DHCP_PXE_SERVER_CONF read;
        memset(&read, 0x5a, sizeof(read));
        ASSERT_EQ(ORVANetGetDhcpPXEServerConf("pxe", "eth0", &read), 1) << orva_test::logText();
        EXPECT_EQ(read.stConf.iEnable, k.enable);
        EXPECT_EQ(read.stConf.iLeaseTime, 36000);
        EXPECT_STREQ(read.stConf.szStartIP, "192.168.1.100");
        EXPECT_STREQ(read.stConf.szEndIP, "192.168.1.200");
        EXPECT_STREQ(read.stConf.szIfName, "eth0");
        EXPECT_STREQ(read.stConf.szDomain, k.domain);
        EXPECT_STREQ(read.stConf.szPDNS, "192.168.1.1");
        EXPECT_STREQ(read.stConf.szSDNS, k.sdns);
        EXPECT_STREQ(read.stConf.szNetmask, "255.255.255.0");
        EXPECT_STREQ(read.stConf.szGateway, "192.168.1.1");
        EXPECT_STREQ(read.stConf.szTag, "pxe");
        EXPECT_STREQ(read.szBootLoader, k.boot);
    }
}

// The boot loader reads back as the text behind the tag, up to the next comma
// and within the 1024-byte reading buffer.
TEST_F(PxeFilesTest, BootLoaderReadingLimits)
{
    const std::string longPath(2000, 'x');
    const struct {
        std::string written;
        std::string read;
    } cases[] = {
        {"a,b", "a"},
        {longPath, longPath.substr(0, 1023 - strlen("tag:pxe,"))},
        {std::string(4095, 'y'), std::string(1023 - strlen("tag:pxe,"), 'y')},
    };
    for (const auto& k : cases) {
        SCOPED_TRACE(k.written.substr(0, 20));
        DHCP_PXE_SERVER_CONF record = exampleRecord();
        orva_test::clearLog();
        snprintf(record.szBootLoader, sizeof(record.szBootLoader), "%s", k.written.c_str());
        ASSERT_EQ(ORVANetSetDhcpPXEServerConfigFiles(&record, 1), 1);
        EXPECT_NE(root.read(kConf).find("dhcp-boot=tag:pxe," + k.written + "\n"), std::string::npos);
        DHCP_PXE_SERVER_CONF read = {};
        ASSERT_EQ(ORVANetGetDhcpPXEServerConf("pxe", "eth0", &read), 1);
        EXPECT_EQ(read.szBootLoader, k.read);
    }
    // A boot line without a tag, which the module never writes, names no boot loader here.
    root.write(kConf, std::string(kExampleConf).replace(std::string(kExampleConf).find("tag:pxe,netboot"), 8, ""));
    DHCP_PXE_SERVER_CONF read = exampleRecord();
    ASSERT_EQ(ORVANetGetDhcpPXEServerConf("pxe", "eth0", &read), 1);
    EXPECT_STREQ(read.szBootLoader, "");
}

// A missing .conf cannot be read, even beside its .info; a missing .info reads as off.
TEST_F(PxeFilesTest, ReadingMissingFiles)
{
    root.write(kInfo, "enable=\"yes\"\n");
    const DHCP_PXE_SERVER_CONF before = exampleRecord();
    DHCP_PXE_SERVER_CONF untouched = before;
    EXPECT_EQ(ORVANetGetDhcpPXEServerConf("pxe", "eth0", &untouched), 0);
    EXPECT_EQ(orva_test::countUnitMessages(LOG_ERR, "orvadhcp",
                                           "File [/etc/dhcpd/dhcpd-eth0-pxe.conf] does not exist."),
              1)
        << orva_test::logText();
    EXPECT_EQ(memcmp(&untouched, &before, sizeof(untouched)), 0) << "a failed read changed the record";

    root.write(kConf, kExampleConf);
    root.remove(kInfo);
    DHCP_PXE_SERVER_CONF read = exampleRecord();
    ASSERT_EQ(ORVANetGetDhcpPXEServerConf("pxe", "eth0", &read), 1);
    EXPECT_EQ(read.stConf.iEnable, 0);
    EXPECT_STREQ(read.szBootLoader, "netboot.0");

    // A .conf without its router line is no subnet.
    root.write(kConf, "interface=eth0\ndhcp-range=set:pxe,192.168.1.100,192.168.1.200,255.255.255.0,36000\n"
                      "dhcp-option=tag:pxe,option:dns-server,192.168.1.1\ndhcp-boot=tag:pxe,netboot.0\n");
    EXPECT_EQ(ORVANetGetDhcpPXEServerConf("pxe", "eth0", &read), 0);

    orva_test::clearLog();
    EXPECT_EQ(ORVANetGetDhcpPXEServerConf(nullptr, "eth0", &read), 0);
    EXPECT_EQ(ORVANetGetDhcpPXEServerConf("pxe", nullptr, &read), 0);
    EXPECT_EQ(ORVANetGetDhcpPXEServerConf("pxe", "eth0", nullptr), 0);
    EXPECT_TRUE(orva_test::capturedLog().empty()) << orva_test::logText();
}

// Write failures are logged and yield 0; a .conf that cannot be replaced stays as it
// was, beside the new .info.
TEST_F(PxeFilesTest, WriteFailures)
{
    EXPECT_EQ(ORVANetSetDhcpPXEServerConfigFiles(nullptr, 1), 0);
    EXPECT_EQ(orva_test::countUnitMessages(LOG_ERR, "orvadhcp", "Bad parameters."), 1) << orva_test::logText();

    const DHCP_PXE_SERVER_CONF record = exampleRecord();
    std::filesystem::create_directories(root.path(kConf));
    orva_test::clearLog();
    EXPECT_EQ(ORVANetSetDhcpPXEServerConfigFiles(&record, 1), 0);
    EXPECT_EQ(orva_test::countUnitMessages(LOG_ERR, "orvadhcp",
                                           "Failed to open file [/etc/dhcpd/dhcpd-eth0-pxe.conf]."),
              1)
        << orva_test::logText();
    EXPECT_EQ(orva_test::countUnitMessages(LOG_ERR, "orvadhcp", "Failed to set config file of dhcp server [eth0]."),
              1)
        << orva_test::logText();
    EXPECT_EQ(root.read(kInfo), "enable=\"yes\"\n");
    std::filesystem::remove(root.path(kConf));

    root.write(kConf, "old\n");
    root.remove(kInfo);
    std::filesystem::create_directories(root.path(kInfo));
    orva_test::clearLog();
    EXPECT_EQ(ORVANetSetDhcpPXEServerConfigFiles(&record, 1), 0);
    EXPECT_EQ(orva_test::countUnitMessages(LOG_ERR, "orvadhcp",
                                           "Failed to open file [/etc/dhcpd/dhcpd-eth0-pxe.info]."),
              1)
        << orva_test::logText();
    EXPECT_EQ(root.read(kConf), "old\n");

    std::filesystem::remove_all(root.path("/etc/dhcpd"));
    root.write("/etc/dhcpd", "a file where the directory belongs\n");
    orva_test::clearLog();
    EXPECT_EQ(ORVANetSetDhcpPXEServerConfigFiles(&record, 1), 0);
    EXPECT_EQ(orva_test::countUnitMessages(LOG_ERR, "orvadhcp", "Failed to mkdir [/etc/dhcpd]"), 1)
        << orva_test::logText();
}

// A missing configuration directory is made before the pair is written.
TEST_F(PxeFilesTest, MakesTheConfigurationDirectory)
{
    std::filesystem::remove_all(root.path("/etc/dhcpd"));
    const DHCP_PXE_SERVER_CONF record = exampleRecord();
    ASSERT_EQ(ORVANetSetDhcpPXEServerConfigFiles(&record, 1), 1) << orva_test::logText();
    EXPECT_EQ(root.read(kConf), kExampleConf);
}

// dnsmasq takes every PXE fragment that the writer produces.
TEST_F(PxeFilesTest, DnsmasqTakesTheFragments)
{
    ORVA_SKIP_WITHOUT_DNSMASQ();
    for (const Variant& k : kVariants) {
        SCOPED_TRACE(variantName(k));
        const DHCP_PXE_SERVER_CONF record = variantRecord(k);
        ASSERT_EQ(ORVANetSetDhcpPXEServerConfigFiles(&record, k.enable), 1);
        EXPECT_EQ(orva_test::dnsmasqRefusal({root.path(kConf)}), "");
    }
}
