// Client host names in dnsmasq's DNS: the names pair that every restart
// derives from the subnet pairs, and the DNS row that reads it back.
#include "dnsmasq_check.h"
#include "lease_actions_fixture.h"
#include "module_test.h"
#include "named_process.h"
#include "subnet_fixture.h"

#include "conf/dns_names.h"

#include <string>

using orva_test::ApiReply;
using orva_test::callApi;
using orva_test::kEnabledInfo;
using orva_test::parseJson;

namespace {

constexpr const char* kNamesConf = "/etc/dhcpd/dns-names-eth0.conf";
constexpr const char* kNamesInfo = "/etc/dhcpd/dns-names-eth0.info";
constexpr const char* kSettingsApi = "ORVA.Core.Network.DHCPServer";
constexpr const char* kDnsApi = "ORVA.Core.Network.DHCPServer.DNS";

class DnsNamesTest : public orva_test::ApplianceTest {
protected:
    // A server-settings set of eth0 with the domain and the subnets given
    // as JSON entries of "subnetData".
    static ApiReply setSettings(const std::string& domain, const std::string& subnets)
    {
        return callApi(kSettingsApi, 1, "set",
                       parseJson(R"({"ifname": "eth0", "enable": true, "pdns": "10.213.0.1", "leasetime": 90,
                                     "domain": ")" +
                                 domain + R"(", "subnetData": [)" + subnets + "]}"));
    }

    // The names pair's .conf; "none" when the pair is missing (and then its
    // .info is missing too).
    std::string namesConf() const
    {
        if (!root.exists(kNamesConf)) {
            EXPECT_FALSE(root.exists(kNamesInfo));
            return "none";
        }
        EXPECT_EQ(root.read(kNamesInfo), kEnabledInfo);
        return root.read(kNamesConf);
    }

    static Json::Value dnsReply()
    {
        const ApiReply reply = callApi(kDnsApi, 1, "get", Json::Value(Json::objectValue));
        EXPECT_FALSE(reply.error) << reply.body.toStyledString();
        return reply.body;
    }
};

constexpr const char* kSubnetA = R"({"activated": true, "startip": "10.213.0.100", "endip": "10.213.0.149",
                                     "netmask": "255.255.255.0", "gateway": "10.213.0.1"})";
constexpr const char* kSubnetB = R"({"activated": true, "startip": "10.214.0.10", "endip": "10.214.0.20",
                                     "netmask": "255.255.254.0", "gateway": "10.214.0.1"})";
constexpr const char* kSubnetOff = R"({"activated": false, "startip": "10.215.0.10", "endip": "10.215.0.20",
                                       "netmask": "255.255.255.192", "gateway": "10.215.0.1"})";

} // namespace

// Which domains dnsmasq is given: host-name labels joined by dots, nothing
// that a resolver could not ask for as NAME.DOMAIN.
TEST(DnsNamesDomain, OnlyHostNameDomainsAreServed)
{
    const struct {
        const char* domain;
        bool served;
    } cases[] = {
        {"lan", true},         {"sim.lan", true}, {"home-net.example.org", true},
        {"2nd.lan", true},     {"LAN", true},     {"", false},
        {".", false},          {"lan.", false},   {".lan", false},
        {"a..lan", false},     {"-lan", false},   {"lan-", false},
        {"my_lan", false},     {"my lan", false}, {"lan,10.0.0.0/8", false},
        {"l\xc3\xa4n", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.domain);
        EXPECT_EQ(orva::isServableDomain(c.domain), c.served);
    }
    const std::string label63(63, 'a');
    EXPECT_TRUE(orva::isServableDomain(label63 + ".lan"));
    EXPECT_FALSE(orva::isServableDomain(label63 + "a.lan"));
    // 253 characters in all, and one more.
    const std::string longest = label63 + "." + label63 + "." + label63 + "." + std::string(61, 'b');
    EXPECT_TRUE(orva::isServableDomain(longest));
    EXPECT_FALSE(orva::isServableDomain(longest + "b"));
}

// A set writes one line per serving subnet with its network, in the same
// change as the subnets; a subnet that is off, a set without a domain and a
// domain that is no host name domain publish nothing, and dnsmasq takes
// every state.
TEST_F(DnsNamesTest, TheSetWritesTheServingSubnetsUnderTheDomain)
{
    const struct {
        const char* name;
        std::string domain;
        std::string subnets;
        std::string conf;
    } cases[] = {
        {"one subnet", "sim.lan", kSubnetA, "domain=sim.lan,10.213.0.0/24\n"},
        {"two subnets, one off", "sim.lan", std::string(kSubnetA) + "," + kSubnetB + "," + kSubnetOff,
         "domain=sim.lan,10.213.0.0/24\ndomain=sim.lan,10.214.0.0/23\n"},
        {"a subnet left out", "other.lan", kSubnetB, "domain=other.lan,10.214.0.0/23\n"},
        {"no domain", "", kSubnetA, "none"},
        {"only a subnet that is off", "sim.lan", kSubnetOff, "none"},
        {"no host name domain", "my_lan", kSubnetA, "none"},
    };
    orva_test::NamedProcess named; // no "named" runs meanwhile
    if (named.othersRun())
        GTEST_SKIP() << "a process named \"named\" already runs on this machine";
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const ApiReply reply = setSettings(c.domain, c.subnets);
        ASSERT_FALSE(reply.error) << reply.body.toStyledString() << orva_test::logText();
        EXPECT_EQ(namesConf(), c.conf);
        if (!orva_test::dnsmasqProgram().empty()) {
            EXPECT_EQ(orva_test::dnsmasqRefusal(orva_test::dhcpdFragments(root)), "");
        }
    }
}

// The PXE subnet serves too; the pair goes with the last serving subnet of
// the interface, and another interface's pair is its own.
TEST_F(DnsNamesTest, EveryInterfaceHasItsOwnPair)
{
    orva_test::NamedProcess named;
    if (named.othersRun())
        GTEST_SKIP() << "a process named \"named\" already runs on this machine";
    ASSERT_FALSE(setSettings("sim.lan", kSubnetA).error) << orva_test::logText();
    root.write(orva_test::subnetConfFile("eth1", "eth10"),
               orva_test::subnetConfText("eth1", "eth10", "10.9.0.100,10.9.0.149,255.255.255.0,5400", "10.9.0.1",
                                         "10.9.0.1", "office.lan"));
    root.write(orva_test::subnetInfoFile("eth1", "eth10"), kEnabledInfo);
    const ApiReply pxe = callApi("ORVA.Core.Network.DHCPServer.PXE", 1, "set",
                                 parseJson(R"({"ifname": "eth0", "enable": true, "startip": "10.213.0.160",
                                               "endip": "10.213.0.199", "netmask": "255.255.255.0",
                                               "gateway": "10.213.0.1", "dns": "10.213.0.1",
                                               "bootloader": "pxelinux.0"})"));
    ASSERT_FALSE(pxe.error) << pxe.body.toStyledString() << orva_test::logText();
    // The PXE subnet shares the interface's network: one line for both.
    EXPECT_EQ(namesConf(), "domain=sim.lan,10.213.0.0/24\n");
    EXPECT_EQ(root.read("/etc/dhcpd/dns-names-eth1.conf"), "domain=office.lan,10.9.0.0/24\n");

    ASSERT_FALSE(callApi(kSettingsApi, 1, "set",
                         parseJson(R"({"ifname": "eth0", "enable": false, "pdns": "10.213.0.1", "domain": "sim.lan",
                                       "subnetData": [)" +
                                   std::string(kSubnetA) + "]}"))
                     .error)
        << orva_test::logText();
    EXPECT_EQ(namesConf(), "none");
    EXPECT_EQ(root.read("/etc/dhcpd/dns-names-eth1.conf"), "domain=office.lan,10.9.0.0/24\n");
}

// A root written before the names pair existed gets it at its next restart,
// whichever call makes it: here a WPAD set, which changes no subnet.
TEST_F(DnsNamesTest, AnOlderRootGetsThePairAtItsNextRestart)
{
    orva_test::NamedProcess named;
    if (named.othersRun())
        GTEST_SKIP() << "a process named \"named\" already runs on this machine";
    root.write(orva_test::subnetConfFile("eth0", "eth00"),
               orva_test::subnetConfText("eth0", "eth00", "10.213.0.100,10.213.0.149,255.255.255.0,5400",
                                         "10.213.0.1", "10.213.0.1", "old.lan"));
    ASSERT_FALSE(callApi("ORVA.Core.Network.DHCPServer.WPAD", 1, "set",
                         parseJson(R"({"ifname": "eth0", "enable": true, "url": "http://10.213.0.1/wpad.dat"})"))
                     .error)
        << orva_test::logText();
    EXPECT_EQ(namesConf(), "domain=old.lan,10.213.0.0/24\n");
    const Json::Value reply = dnsReply();
    EXPECT_EQ(reply, parseJson(R"({"served": true, "reason": "",
                                   "domains": {"eth0": [{"subnet": "10.213.0.0/24", "domain": "old.lan"}]}})"));
}

// While "named" answers DNS nothing is published, a pair left from before
// goes, and the DNS row says why; once it is gone the next set publishes.
TEST_F(DnsNamesTest, NothingIsPublishedWhileNamedRuns)
{
    orva_test::NamedProcess named;
    if (named.othersRun())
        GTEST_SKIP() << "a process named \"named\" already runs on this machine";
    ASSERT_FALSE(setSettings("sim.lan", kSubnetA).error) << orva_test::logText();
    ASSERT_EQ(namesConf(), "domain=sim.lan,10.213.0.0/24\n");

    ASSERT_TRUE(named.start()) << "cannot run a process named \"named\"";
    ASSERT_FALSE(setSettings("sim.lan", kSubnetA).error) << orva_test::logText();
    EXPECT_EQ(namesConf(), "none");
    EXPECT_EQ(dnsReply(), parseJson(R"({"served": false, "domains": {}, "reason":
        "Names are not published: the appliance's own DNS server (named) answers DNS here"})"));

    named.stop();
    ASSERT_FALSE(setSettings("sim.lan", kSubnetA).error) << orva_test::logText();
    EXPECT_EQ(namesConf(), "domain=sim.lan,10.213.0.0/24\n");
    EXPECT_TRUE(dnsReply()["served"].asBool());
}

// A revert puts the subnets back and the names pair follows them: the pair
// is derived, so the revert does not refuse it as a file of its own.
TEST_F(DnsNamesTest, ARevertedSetTakesItsNamesBack)
{
    orva_test::NamedProcess named;
    if (named.othersRun())
        GTEST_SKIP() << "a process named \"named\" already runs on this machine";
    ASSERT_FALSE(setSettings("sim.lan", kSubnetA).error) << orva_test::logText();
    ASSERT_FALSE(setSettings("other.lan", kSubnetB).error) << orva_test::logText();
    ASSERT_EQ(namesConf(), "domain=other.lan,10.214.0.0/23\n");
    const ApiReply list = callApi("ORVA.Core.Network.DHCPServer.History", 1, "list", parseJson("{}"));
    ASSERT_FALSE(list.error) << list.body.toStyledString();
    Json::Value id(Json::objectValue);
    id["id"] = list.body["changeList"][0]["id"];
    const ApiReply revert = callApi("ORVA.Core.Network.DHCPServer.History", 1, "revert", id);
    ASSERT_FALSE(revert.error) << revert.body.toStyledString() << orva_test::logText();
    EXPECT_EQ(namesConf(), "domain=sim.lan,10.213.0.0/24\n");
}
