// The static-host file: host lines written, decoded and matched against leases.
#include "module_test.h"
#include "unit_log.h"

#include "conf/static_host_values.h"
#include "conf/static_hosts.h"

#include <syslog.h>

#include <string>

using orva_test::ModuleTest;

namespace {

const char* const kStaticFile = "/etc/dhcpd/dhcpdStatic.ori";

struct Decoded {
    int fields;
    std::string client;
    std::string address;
    std::string hostname;
};

// Decodes into buffers of the sizes the reservation read uses, prefilled so
// that untouched buffers show.
Decoded decode(const std::string& line)
{
    char client[1024] = "untouched";
    char address[46] = "untouched";
    char hostname[1024] = "untouched";
    const int fields = readStaticConf(client, address, hostname, line.c_str());
    return {fields, client, address, hostname};
}

} // namespace

// Both host-line forms, byte for byte, appended in call order.
TEST_F(ModuleTest, WriteStaticConfAppendsTheWorkedHostLines)
{
    EXPECT_EQ(writeStaticConf("aa:bb:cc:dd:ee:ff", "192.168.1.10", "pc1", STATIC_HOST_FORMAT_V4), 1);
    EXPECT_EQ(writeStaticConf("aa:bb:cc:dd:ee:ff", "192.168.1.10", "", STATIC_HOST_FORMAT_V4), 1);
    EXPECT_EQ(writeStaticConf("00:01:00:01:aa:bb", "2001:db8::10", "pc2", STATIC_HOST_FORMAT_V6), 1);
    EXPECT_EQ(root.read(kStaticFile), "dhcp-host=aa:bb:cc:dd:ee:ff,pc1,192.168.1.10,86400\n"
                                      "dhcp-host=aa:bb:cc:dd:ee:ff,,192.168.1.10,86400\n"
                                      "dhcp-host=id:00:01:00:01:aa:bb,pc2,[2001:db8::10],86400\n");
}

// A missing argument, or a format that is neither host-line form, writes nothing.
TEST_F(ModuleTest, WriteStaticConfRefusesMissingArgumentsAndForeignFormats)
{
    EXPECT_EQ(writeStaticConf(nullptr, "192.168.1.10", "pc1", STATIC_HOST_FORMAT_V4), -1);
    EXPECT_EQ(writeStaticConf("aa:bb:cc:dd:ee:ff", nullptr, "pc1", STATIC_HOST_FORMAT_V4), -1);
    EXPECT_EQ(writeStaticConf("aa:bb:cc:dd:ee:ff", "192.168.1.10", nullptr, STATIC_HOST_FORMAT_V4), -1);
    EXPECT_EQ(writeStaticConf("aa:bb:cc:dd:ee:ff", "192.168.1.10", "pc1", "%s%s%s%s%s%n"), -1);
    EXPECT_EQ(writeStaticConf("aa:bb:cc:dd:ee:ff", "192.168.1.10", "pc1", nullptr), -1);
    EXPECT_EQ(orva_test::countUnitMessages(LOG_ERR, "orvadhcp", "Error Static Host Setting parameter!"), 5)
        << orva_test::logText();
    EXPECT_FALSE(root.exists(kStaticFile));
}

// A line longer than the 1024-byte line buffer is cut at 1023 characters.
TEST_F(ModuleTest, WriteStaticConfCutsAnOverlongLine)
{
    const std::string client(2000, 'a');
    ASSERT_EQ(writeStaticConf(client.c_str(), "192.168.1.10", "pc1", STATIC_HOST_FORMAT_V4), 1);
    EXPECT_EQ(root.read(kStaticFile), "dhcp-host=" + client.substr(0, 1013) + "\n");
}

// Both forms decode back into client, address and host name; the lease time and
// its line end are not read.
TEST(StaticHostDecodeTest, BothFormsReadBack)
{
    struct Case {
        std::string line;
        Decoded want;
    };
    const Case cases[] = {
        {"dhcp-host=aa:bb:cc:dd:ee:ff,pc1,192.168.1.10,86400\n", {5, "aa:bb:cc:dd:ee:ff", "192.168.1.10", "pc1"}},
        {"dhcp-host=aa:bb:cc:dd:ee:ff,,192.168.1.10,86400", {5, "aa:bb:cc:dd:ee:ff", "192.168.1.10", ""}},
        {"dhcp-host=id:00:01:00:01:aa:bb,pc2,[2001:db8::10],86400\n",
         {5, "00:01:00:01:aa:bb", "2001:db8::10", "pc2"}},
        // Field 1 alone chooses the IPv6 manner, whatever the address holds.
        {"dhcp-host=id:01:02,,(192.168.1.10),86400", {5, "01:02", "192.168.1.10", ""}},
        {"dhcp-host=id:01:02,h,x,86400", {5, "01:02", "", "h"}},
        // "ID:" is no client-identifier prefix: bytes are compared as they are.
        {"dhcp-host=ID:01:02,h,[::1],86400", {5, "ID:01:02", "[::1]", "h"}},
        // Four fields are enough; the key is not looked at.
        {"other=aa:bb:cc:dd:ee:ff,pc1,192.168.1.10", {4, "aa:bb:cc:dd:ee:ff", "192.168.1.10", "pc1"}},
        // The MAC-form client and address keep at most 19 characters.
        {"dhcp-host=aa:bb:cc:dd:ee:ff:00:11:22,pc1,192.168.100.100.100.1,86400",
         {5, "aa:bb:cc:dd:ee:ff:0", "192.168.100.100.100", "pc1"}},
        // The IPv6 address keeps at most 45 characters.
        {"dhcp-host=id:01,h,[" + std::string(50, 'f') + "],86400", {5, "01", std::string(45, 'f'), "h"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        const Decoded got = decode(c.line);
        EXPECT_EQ(got.fields, c.want.fields);
        EXPECT_EQ(got.client, c.want.client);
        EXPECT_EQ(got.address, c.want.address);
        EXPECT_EQ(got.hostname, c.want.hostname);
    }
}

// A line of fewer than four fields yields its field count and leaves the buffers alone.
TEST(StaticHostDecodeTest, ShortLinesLeaveTheBuffersUntouched)
{
    for (const std::string line : {"", "\n", "dhcp-host", "dhcp-host=aa:bb:cc:dd:ee:ff,pc1"}) {
        SCOPED_TRACE(line);
        const Decoded got = decode(line);
        EXPECT_LT(got.fields, 4);
        EXPECT_EQ(got.client, "untouched");
        EXPECT_EQ(got.address, "untouched");
        EXPECT_EQ(got.hostname, "untouched");
    }
    EXPECT_EQ(decode("dhcp-host=a,b").fields, 3);
}

// A lease counts as reserved only when its client and address stand in the
// first host line of that client, compared byte for byte.
TEST_F(ModuleTest, CheckReservedListMatchesClientAndAddressInOneLine)
{
    root.write(kStaticFile, "dhcp-host=aa:bb:cc:dd:ee:ff,pc1,192.168.1.10,86400\n"
                            "dhcp-host=aa:bb:cc:dd:ee:ff,pc1,192.168.1.11,86400\n"
                            "dhcp-host=11:22:33:44:55:66,10.0.0.7,192.168.1.20,86400\n"
                            "dhcp-host=AA:BB:CC:DD:EE:01,,192.168.1.30,86400\n"
                            "dhcp-host=id:00:01:00:01:aa:bb,pc2,[2001:db8::10],86400\n");
    struct Case {
        const char* address;
        const char* client;
        int want;
    };
    const Case cases[] = {
        {"192.168.1.10", "aa:bb:cc:dd:ee:ff", 1},
        {"192.168.1.1", "aa:bb:cc:dd:ee:ff", 0},  // the needle's commas keep 192.168.1.1 off .10
        {"192.168.1.11", "aa:bb:cc:dd:ee:ff", 0}, // only the client's first line is examined
        {"192.168.1.10", "aa:bb:cc:dd:ee", 1},    // a client text finds a longer client's line
        {"192.168.1.30", "aa:bb:cc:dd:ee:01", 0}, // no case folding
        {"192.168.1.30", "AA:BB:CC:DD:EE:01", 1},
        {"10.0.0.7", "11:22:33:44:55:66", 1},     // the needle also matches a host-name field
        {"192.168.1.10", "66:55:44:33:22:11", 0}, // no line for the client
        {"2001:db8::10", "00:01:00:01:aa:bb", 1},
        {"2001:db8::1", "00:01:00:01:aa:bb", 0},
        {"2001:db8::10", "id:00:01:00:01:aa:bb", 0},
        {"192.168.1.10", "id:00:01:00:01:aa:bb", 0},
        {"2001:db8::10", "aa:bb:cc:dd:ee:ff", 0}, // an IPv6 lease looks at the "id:" lines only
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.address) + " " + c.client);
        EXPECT_EQ(checkReservedList(c.address, c.client), c.want);
    }
}

// The file is created empty at the first check, also when the address is of
// neither family (which yields -1 without a search).
TEST_F(ModuleTest, CheckReservedListTouchesTheFileFirst)
{
    EXPECT_EQ(checkReservedList("192.168.1.10", "aa:bb:cc:dd:ee:ff"), 0);
    EXPECT_TRUE(root.exists(kStaticFile));
    EXPECT_EQ(root.read(kStaticFile), "");

    root.remove(kStaticFile);
    for (const char* address : {"", "pc1", "192.168.1.", "2001:db8::10]", "192.168.1.10,"}) {
        SCOPED_TRACE(address);
        EXPECT_EQ(checkReservedList(address, "aa:bb:cc:dd:ee:ff"), -1);
    }
    EXPECT_TRUE(root.exists(kStaticFile));
}

// A static-host file that cannot be created gives -1.
TEST_F(ModuleTest, CheckReservedListFailsWhenTheFileCannotBeTouched)
{
    root.write("/etc/dhcpd-file", "");
    ASSERT_EQ(rename(root.path("/etc/dhcpd").c_str(), root.path("/etc/dhcpd-dir").c_str()), 0);
    ASSERT_EQ(rename(root.path("/etc/dhcpd-file").c_str(), root.path("/etc/dhcpd").c_str()), 0);
    EXPECT_EQ(checkReservedList("192.168.1.10", "aa:bb:cc:dd:ee:ff"), -1);
}

// The checks behind the values of a host line, at their edges.
TEST(StaticHostValuesTest, ValuesThatDnsmasqReadsInTheirPlace)
{
    struct Case {
        bool (*check)(const std::string&);
        const char* name;
        std::string text;
        bool want;
    };
    const Case cases[] = {
        {orva::isMacAddressText, "mac", "aa:bb:cc:dd:ee:ff", true},
        {orva::isMacAddressText, "mac", "AA:BB:CC:DD:EE:0F", true},
        {orva::isMacAddressText, "mac", "aa:bb:cc:dd:ee", false},
        {orva::isMacAddressText, "mac", "aa:bb:cc:dd:ee:ff:00", false},
        {orva::isMacAddressText, "mac", "aa-bb-cc-dd-ee-ff", false}, // dnsmasq takes it for a host name
        {orva::isMacAddressText, "mac", "aa:bb:cc:dd:ee:fg", false},
        {orva::isMacAddressText, "mac", "a:bb:cc:dd:ee:ff0", false},
        {orva::isMacAddressText, "mac", "aa:bb:cc:*:*:*", false},
        {orva::isHexClientIdText, "clid", "00:01", true},
        {orva::isHexClientIdText, "clid", "00:01:00:01:AA:bb:cc", true},
        {orva::isHexClientIdText, "clid", "01", false}, // dnsmasq reads a colon-free id as text
        {orva::isHexClientIdText, "clid", "*", false},  // "id:*" means "ignore the client id"
        {orva::isHexClientIdText, "clid", "00:01:", false},
        {orva::isHexClientIdText, "clid", "0:01", false},
        {orva::isHostLineIPv4, "ip4", "192.168.1.10", true},
        {orva::isHostLineIPv4, "ip4", "192.168.1.010", false}, // dnsmasq would take it for a host name
        {orva::isHostLineIPv4, "ip4", "192.168.1", false},
        {orva::isHostLineIPv4, "ip4", "2001:db8::1", false},
        {orva::isHostLineIPv6, "ip6", "2001:db8::10", true},
        {orva::isHostLineIPv6, "ip6", "::ffff:192.168.1.10", true},
        {orva::isHostLineIPv6, "ip6", "fe80::1%eth0", false},
        {orva::isHostLineIPv6, "ip6", "2001:db8::/64", false},
        {orva::isHostLineIPv6, "ip6", "192.168.1.10", false},
        {orva::isHostLineHostname, "host", "pc1", true},
        {orva::isHostLineHostname, "host", "PC_1-a.example.com", true},
        {orva::isHostLineHostname, "host", "pc-", true},
        {orva::isHostLineHostname, "host", "1pc", true},
        {orva::isHostLineHostname, "host", "12.example", true},
        {orva::isHostLineHostname, "host", std::string(63, 'a'), true},
        {orva::isHostLineHostname, "host", std::string(64, 'a'), false},
        {orva::isHostLineHostname, "host", "-pc", false},
        {orva::isHostLineHostname, "host", "_pc", false},
        {orva::isHostLineHostname, "host", "pc 1", false},
        {orva::isHostLineHostname, "host", "pc.", false},
        {orva::isHostLineHostname, "host", "a..b", false},
        {orva::isHostLineHostname, "host", "p\xc3\xa9", false},
        {orva::isHostLineHostname, "host", "p#c", false},
        {orva::isHostLineHostname, "host", "p:c", false},  // a colon makes a hardware address
        {orva::isHostLineHostname, "host", "1234", false}, // lease times
        {orva::isHostLineHostname, "host", "12h", false},
        {orva::isHostLineHostname, "host", "2W", false},
        {orva::isHostLineHostname, "host", "infinite", false},
        {orva::isHostLineHostname, "host", "ignore", false},
        {orva::isHostLineHostname, "host", "192.168.1.20", false},
        {orva::breaksHostLine, "break", "a,b", true},
        {orva::breaksHostLine, "break", "a=b", true},
        {orva::breaksHostLine, "break", "a\rb", true},
        {orva::breaksHostLine, "break", std::string("a\0b", 3), true},
        {orva::breaksHostLine, "break", "a b:c", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.name) + " \"" + c.text + "\"");
        EXPECT_EQ(c.check(c.text), c.want);
    }
    const std::string longName = std::string(63, 'a') + "." + std::string(63, 'b') + "." + std::string(63, 'c') +
                                 "." + std::string(61, 'd');
    EXPECT_EQ(longName.size(), 253u);
    EXPECT_TRUE(orva::isHostLineHostname(longName));
    EXPECT_FALSE(orva::isHostLineHostname(longName + "d"));
}
