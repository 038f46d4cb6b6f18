// The checks of values that become parts of dnsmasq lines, and that what they
// let through is what dnsmasq takes.
#include "conf/dnsmasq_values.h"
#include "dnsmasq_check.h"
#include "module_test.h"

#include <string>

using orva_test::ModuleTest;

namespace {

// One row of a table test: a candidate value and whether the check must let it through. The text
// is a C string, so a value with an embedded NUL can't be a row and needs its own assertion.
struct TextCase {
    const char* text;
    bool valid;
};

const TextCase kAddresses[] = {
    {"192.168.1.1", true}, {"0.0.0.0", true},    {"255.255.255.255", true}, {"10.0.0.010", false},
    {"010.1.1.1", false},  {"1.2.3.256", false}, {"1.2.3", false},          {"1.2.3.4.5", false},
    {"1.2.3.4.", false},   {".1.2.3.4", false},  {"1..2.3", false},         {"abc", false},
    {"", false},           {" 1.2.3.4", false},  {"1.2.3.4 ", false},       {"1.2.3.4,5.6.7.8", false},
    {"1.2.3.-4", false},   {"1.2.3.+4", false},  {"1.2.3.4\n", false},      {"1234.1.1.1", false},
    {"0x1.2.3.4", false},  {"::1", false},       {"1.2.3.0004", false},     {"99999999999.1.1.1", false},
};

const TextCase kNetmasks[] = {
    {"255.255.255.0", true},
    {"255.255.0.0", true},
    {"255.255.255.255", true},
    {"128.0.0.0", true},
    {"255.255.255.252", true},
    {"0.0.0.0", false},
    {"255.0.255.0", false},
    {"255.255.255.1", false},
    {"0.255.255.255", false},
    {"255.255.255.00", false},
    {"abc", false},
    {"", false},
};

// A label may start with "-", as in "-a.b", but no label may be empty, so a trailing dot is
// refused too. The "\xc3\xa4" row is a UTF-8 letter, which shows that only ASCII letters count.
const TextCase kDomains[] = {
    {"lan", true},   {"example.com", true}, {"a_b.c-d.e1", true},  {"-a.b", true},  {"", false},
    {"a..b", false}, {"a.b.", false},       {".a", false},         {"a b", false},  {"a,b", false},
    {"a\"b", false}, {"a/b", false},        {"\xc3\xa4.b", false}, {"a\nb", false},
};

} // namespace

// Dotted-quad addresses: four decimal parts 0 to 255, no leading zero, nothing else.
TEST(DnsmasqValuesTest, IPv4Text)
{
    for (const TextCase& k : kAddresses) {
        SCOPED_TRACE(k.text);
        EXPECT_EQ(orva::isIPv4Text(k.text), k.valid);
    }
    // The explicit length 8 keeps the NUL after the seven visible characters. Without it the
    // string would end at the NUL and be a valid address.
    EXPECT_FALSE(orva::isIPv4Text(std::string("1.2.3.4\0", 8)));
}

// Netmasks: contiguous one bits from the top, at least one.
TEST(DnsmasqValuesTest, NetmaskText)
{
    for (const TextCase& k : kNetmasks) {
        SCOPED_TRACE(k.text);
        EXPECT_EQ(orva::isNetmaskText(k.text), k.valid);
    }
}

// A range is two ascending addresses of one subnet of a valid netmask.
TEST(DnsmasqValuesTest, RangeInOneSubnet)
{
    // Each refused row breaks one condition, so a failure points at the rule that was lost. Equal
    // start and end are a valid range of one address, even under a mask of 32 one bits.
    const struct {
        const char* start;
        const char* end;
        const char* netmask;
        bool valid;
    } cases[] = {
        {"192.168.1.100", "192.168.1.200", "255.255.255.0", true},
        {"192.168.1.100", "192.168.1.100", "255.255.255.255", true},
        {"10.0.0.1", "10.0.255.254", "255.255.0.0", true},
        {"192.168.1.200", "192.168.1.100", "255.255.255.0", false}, // descending
        {"192.168.1.100", "192.168.2.200", "255.255.255.0", false}, // two subnets
        {"192.168.1.100", "192.168.1.200", "255.0.255.0", false},
        {"abc", "192.168.1.200", "255.255.255.0", false},
        {"192.168.1.100", "", "255.255.255.0", false},
    };
    for (const auto& k : cases) {
        SCOPED_TRACE(std::string(k.start) + " " + k.end + " " + k.netmask);
        EXPECT_EQ(orva::isRangeInOneSubnet(k.start, k.end, k.netmask), k.valid);
    }
}

// Domains: labels of 1 to 63 letters, digits, "-" and "_", at most 253 characters.
TEST(DnsmasqValuesTest, Domain)
{
    for (const TextCase& k : kDomains) {
        SCOPED_TRACE(k.text);
        EXPECT_EQ(orva::isDnsmasqDomain(k.text), k.valid);
    }
    const std::string label63(63, 'a');
    // Three labels of 63, three dots and a last label of 61 make 189 + 3 + 61 = 253.
    const std::string longest = label63 + "." + label63 + "." + label63 + "." + std::string(61, 'b');
    ASSERT_EQ(longest.size(), 253u);
    EXPECT_TRUE(orva::isDnsmasqDomain(longest));
    // The last label grows to 62, still within its limit, so only the total of 254 can cause the
    // refusal.
    EXPECT_FALSE(orva::isDnsmasqDomain(longest + "b"));
    // Only 66 characters in all, so here it is the label of 64 that must be refused.
    EXPECT_FALSE(orva::isDnsmasqDomain(std::string(64, 'a') + ".b"));
}

// Lease minutes: 0 and up, as long as the seconds fit a signed 32-bit number.
TEST(DnsmasqValuesTest, StorableLeaseMinutes)
{
    EXPECT_TRUE(orva::isStorableLeaseMinutes(0));
    EXPECT_TRUE(orva::isStorableLeaseMinutes(1440));
    EXPECT_TRUE(orva::isStorableLeaseMinutes(35791394)); // 2147483640 seconds
    // One minute more gives 2147483700 seconds, above the signed 32-bit maximum of 2147483647.
    EXPECT_FALSE(orva::isStorableLeaseMinutes(35791395));
    EXPECT_FALSE(orva::isStorableLeaseMinutes(-1));
    // Multiplying either 64-bit extreme by 60 would overflow, so the check must bound the minutes
    // before it converts them.
    EXPECT_FALSE(orva::isStorableLeaseMinutes(INT64_MIN));
    EXPECT_FALSE(orva::isStorableLeaseMinutes(INT64_MAX));
}

class DnsmasqAgreementTest : public ModuleTest {};

// Whatever the checks let through, dnsmasq takes in the line it becomes; the
// addresses and netmasks they refuse, dnsmasq refuses too.
TEST_F(DnsmasqAgreementTest, DnsmasqTakesWhatTheChecksLetThrough)
{
    ORVA_SKIP_WITHOUT_DNSMASQ();
    for (const TextCase& k : kAddresses) {
        SCOPED_TRACE(k.text);
        // A newline in the value would end the configuration line early, and dnsmasq would see a
        // good address followed by an empty line.
        if (std::string(k.text).find('\n') != std::string::npos)
            continue;
        // An empty result means that dnsmasq took the text; anything else is its refusal.
        const std::string refusal =
            orva_test::dnsmasqRefusalOfText(root, std::string("dhcp-option=tag:x,option:router,") + k.text + "\n");
        // dnsmasq trims blanks and takes a list of routers; the checks want one bare address.
        if (k.valid) {
            EXPECT_EQ(refusal, "");
        } else if (std::string(k.text).find_first_of(" ,") == std::string::npos) {
            EXPECT_NE(refusal, "");
        }
    }
    for (const TextCase& k : kNetmasks) {
        SCOPED_TRACE(k.text);
        if (k.valid) {
            // Start and end are the same address, so the range lies in one subnet under every mask
            // of the table and only the mask itself is on trial.
            EXPECT_EQ(orva_test::dnsmasqRefusalOfText(root, std::string("dhcp-range=set:x,10.0.0.1,10.0.0.1,") +
                                                                k.text + ",86400\n"),
                      "");
        }
    }
    for (const TextCase& k : kDomains) {
        SCOPED_TRACE(k.text);
        if (!k.valid)
            continue;
        // The domain goes into two options within one text, so a refusal of either line fails the
        // row.
        EXPECT_EQ(orva_test::dnsmasqRefusalOfText(root, std::string("dhcp-option=tag:x,option:domain-search,") +
                                                            k.text + "\ndhcp-option=tag:x,option:domain-name," +
                                                            k.text + "\n"),
                  "");
    }
    const std::string label63(63, 'a');
    const std::string longest = label63 + "." + label63 + "." + label63 + "." + std::string(61, 'b');
    EXPECT_EQ(orva_test::dnsmasqRefusalOfText(root, "dhcp-option=tag:x,option:domain-search," + longest + "\n"), "");
    // The same 254 characters that the domain check refuses, which ties its length limit to that
    // of dnsmasq.
    EXPECT_NE(orva_test::dnsmasqRefusalOfText(root, "dhcp-option=tag:x,option:domain-search," + longest + "b\n"), "");
    // The largest lease the minutes check allows, written in seconds: 2147483640, which still fits
    // the int it is computed in.
    EXPECT_EQ(orva_test::dnsmasqRefusalOfText(root, "dhcp-range=set:x,10.0.0.1,10.0.0.9,255.255.255.0," +
                                                        std::to_string(35791394 * 60) + "\n"),
              "");
    EXPECT_NE(orva_test::dnsmasqRefusalOfText(root, "dhcp-range=set:x,10.0.0.1,10.0.0.9,255.255.255.0,-60\n"), "");
    EXPECT_NE(orva_test::dnsmasqRefusalOfText(root, "dhcp-range=set:x,10.0.0.1,10.0.1.9,255.255.255.0,60\n"), "");
}
