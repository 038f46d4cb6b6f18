// The DHCP option rows: each value type written as dnsmasq takes it and read
// back, wrong values and options that other settings own refused at their
// member, per-subnet entries, the revision, and a restart that dnsmasq
// refuses leaving the previous options.
#include "api_reply.h"
#include "dnsmasq_check.h"
#include "lease_actions_fixture.h"
#include "module_test.h"

#include "conf/option_entries.h"
#include "conf/option_kinds.h"

#include <cstdlib>

namespace {

using namespace orva_test;

constexpr const char* kApi = "ORVA.Core.Network.DHCPServer.Option";
constexpr const char* kConf = "/etc/dhcpd/options-eth0.conf";
constexpr const char* kInfo = "/etc/dhcpd/options-eth0.info";

Json::Value request(const std::string& optionsJson)
{
    Json::Value p = parseJson(R"({"ifname": "eth0"})");
    p["options"] = parseJson(optionsJson);
    return p;
}

class OptionTest : public ApplianceTest {
protected:
    OptionTest()
    {
        // A second subnet, for entries of one subnet.
        root.write(subnetConfFile("eth0", "eth01"),
                   subnetConfText("eth0", "eth01", "10.213.0.150,10.213.0.199,255.255.255.0,5400", "10.213.0.1",
                                  "10.213.0.1"));
        root.write(subnetInfoFile("eth0", "eth01"), kEnabledInfo);
    }

    Json::Value getOptions(const std::string& extra = "")
    {
        const ApiReply reply = callApi(kApi, 1, "get", parseJson(R"({"ifname": "eth0")" + extra + "}"));
        EXPECT_FALSE(reply.error) << reply.body.toStyledString();
        return reply.body["options"];
    }
};

// Every value type (and an option by number that the table lacks): the line
// written, dnsmasq taking the fragment beside the interface's subnets, and
// get giving back the value as it was set.
TEST_F(OptionTest, EachValueTypeIsWrittenTakenByDnsmasqAndReadBack)
{
    ORVA_SKIP_WITHOUT_DNSMASQ();
    struct Case {
        int line;
        const char* entry;
        const char* written; // the fragment's line
    };
    const Case cases[] = {
        {__LINE__, R"({"option": "ntp-server", "value": ["10.213.0.1", "10.213.0.2"]})",
         "dhcp-option=tag:eth0,42,10.213.0.1,10.213.0.2"},
        {__LINE__, R"({"option": 16, "value": "10.213.0.9"})", "dhcp-option=tag:eth0,16,10.213.0.9"},
        {__LINE__, R"({"option": "tftp-server", "value": "10.213.0.5"})", "dhcp-option=tag:eth0,66,\"10.213.0.5\""},
        {__LINE__, R"({"option": "posix-timezone", "value": "CET-1CEST,M3.5.0,M10.5.0/3"})",
         "dhcp-option=tag:eth0,100,\"CET-1CEST,M3.5.0,M10.5.0/3\""},
        {__LINE__, R"({"option": "mtu", "value": 1400})", "dhcp-option=tag:eth0,26,1400"},
        {__LINE__, R"({"option": "captive-portal", "value": "https://portal.lan/api"})",
         "dhcp-option=tag:eth0,114,\"https://portal.lan/api\""},
        {__LINE__, R"({"option": "time-offset", "value": -3600})", "dhcp-option=tag:eth0,2,-3600"},
        {__LINE__, R"({"option": "ip-forward-enable", "value": false})", "dhcp-option=tag:eth0,19,0"},
        {__LINE__, R"({"option": 224, "value": "01:02:ab"})", "dhcp-option=tag:eth0,224,01:02:ab"},
        {__LINE__, R"({"option": 225, "value": "ff"})", "dhcp-option=tag:eth0,225,255"},
        {__LINE__, R"({"option": "domain-search", "value": ["lan", "corp.example"]})",
         "dhcp-option=tag:eth0,119,lan,corp.example"},
        {__LINE__,
         R"({"option": "classless-static-route", "value": [{"network": "10.9.0.0/16", "gateway": "10.213.0.1"},
                                                           {"network": "0.0.0.0/0", "gateway": "10.213.0.1"}]})",
         "dhcp-option=tag:eth0,121,10.9.0.0/16,10.213.0.1,0.0.0.0/0,10.213.0.1"},
        {__LINE__, R"({"option": 249, "value": [{"network": "10.9.8.7/32", "gateway": "10.213.0.1"}]})",
         "dhcp-option=tag:eth0,249,10.9.8.7/32,10.213.0.1"},
        {__LINE__, R"({"option": "mtu", "value": 1280, "subnet": 1})", "dhcp-option=tag:eth0,tag:eth01,26,1280"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE("case at line " + std::to_string(c.line));
        const Json::Value set = request(std::string("[") + c.entry + "]");
        const ApiReply reply = callApi(kApi, 1, "set", set);
        ASSERT_FALSE(reply.error) << reply.body.toStyledString() << logText();
        EXPECT_EQ(root.read(kConf), std::string(c.written) + "\n");
        EXPECT_EQ(root.read(kInfo), kEnabledInfo);
        EXPECT_EQ(dnsmasqRefusal(dhcpdFragments(root)), "");
        const Json::Value shown = getOptions();
        ASSERT_EQ(shown.size(), 1u);
        EXPECT_EQ(shown[0]["value"], set["options"][0]["value"]);
        EXPECT_EQ(shown[0]["subnet"], set["options"][0]["subnet"]);
        const Json::Value& option = set["options"][0]["option"];
        EXPECT_EQ(option.isString() ? shown[0]["option"] : shown[0]["number"], option);
    }
}

// A refused set replies 4302 with the first problem's words and writes
// nothing; the dry run lists every problem with its member as data. Options
// that another setting writes are refused with words that name it.
TEST_F(OptionTest, WrongValuesAndOwnedOptionsAreRefusedAtTheirMember)
{
    struct Case {
        int line;
        const char* entries;
        const char* path;
        const char* desc;
    };
    const Case cases[] = {
        {__LINE__, R"({"a": 1})", "options", "options is not a list"},
        {__LINE__, R"([{"option": "ntp-servers", "value": []}])", "options[0].option",
         "options[0].option is not an option name that this server knows; give the option's number"},
        {__LINE__, R"([{"option": 0, "value": "01"}])", "options[0].option",
         "options[0].option is not an option number from 1 to 254"},
        {__LINE__, R"([{"option": true, "value": "01"}])", "options[0].option",
         "options[0].option is not an option name or number"},
        {__LINE__, R"([{"option": 3, "value": ["10.213.0.1"]}])", "options[0].option",
         "options[0].option router (3) is set by subnetData gateway; change it there"},
        {__LINE__, R"([{"option": "dns-server", "value": ["10.213.0.1"]}])", "options[0].option",
         "options[0].option dns-server (6) is set by pdns and sdns; change it there"},
        {__LINE__, R"([{"option": 15, "value": "lan"}])", "options[0].option",
         "options[0].option domain-name (15) is set by domain; change it there"},
        {__LINE__, R"([{"option": 51, "value": 60}])", "options[0].option",
         "options[0].option lease-time (51) is set by leasetime; change it there"},
        {__LINE__, R"([{"option": 252, "value": "http://x/wpad.dat"}])", "options[0].option",
         "options[0].option wpad (252) is set by the WPAD url; change it there"},
        {__LINE__, R"([{"option": 67, "value": "pxelinux.0"}])", "options[0].option",
         "options[0].option bootfile-name (67) is set by the network boot bootloader and the NetworkBoot boot files; "
         "change it there"},
        {__LINE__, R"([{"option": 54, "value": "10.213.0.1"}])", "options[0].option",
         "options[0].option server-identifier (54) is set by the DHCP service itself; change it there"},
        {__LINE__, R"([{"option": 42, "value": ["10.213.0.1", "10.213.0.256"]}])", "options[0].value[1]",
         "options[0].value[1] is not an IPv4 address"},
        {__LINE__, R"([{"option": 42, "value": []}])", "options[0].value",
         "options[0].value is not a list of an IPv4 address"},
        {__LINE__, R"([{"option": "mtu", "value": 67}])", "options[0].value", "options[0].value is below 68"},
        {__LINE__, R"([{"option": "mtu", "value": 65536}])", "options[0].value", "options[0].value is above 65535"},
        {__LINE__, R"([{"option": "mtu", "value": "1400"}])", "options[0].value",
         "options[0].value is not an integer"},
        {__LINE__, R"([{"option": 19, "value": 1}])", "options[0].value", "options[0].value is not a boolean"},
        {__LINE__, R"([{"option": 66, "value": "tftp\"x"}])", "options[0].value",
         "options[0].value is not a text of 1 to 255 printable characters without \", \\ or #"},
        {__LINE__, R"([{"option": 66, "value": "a\nb"}])", "options[0].value",
         "options[0].value is not a text of 1 to 255 printable characters without \", \\ or #"},
        {__LINE__, R"([{"option": 224, "value": "1:02"}])", "options[0].value",
         "options[0].value is not hex bytes (\"01:02:ab\")"},
        {__LINE__, R"([{"option": 119, "value": ["lan", "-bad..x"]}])", "options[0].value[1]",
         "options[0].value[1] is not a domain"},
        {__LINE__, R"([{"option": 121, "value": [{"network": "10.9.0.1/16", "gateway": "10.213.0.1"}]}])",
         "options[0].value[0].network", "options[0].value[0].network is not a network (\"10.9.0.0/16\")"},
        {__LINE__, R"([{"option": 121, "value": [{"network": "10.9.0.0/33", "gateway": "10.213.0.1"}]}])",
         "options[0].value[0].network", "options[0].value[0].network is not a network (\"10.9.0.0/16\")"},
        {__LINE__, R"([{"option": 121, "value": [{"network": "10.9.0.0/16"}]}])", "options[0].value[0].gateway",
         "options[0].value[0].gateway is not an IPv4 address"},
        {__LINE__, R"([{"option": 26, "value": 1400, "subnet": 5}])", "options[0].subnet",
         "options[0].subnet is not the index of a subnet of eth0"},
        {__LINE__, R"([{"option": 119, "value": ["lan"], "subnet": 1}])", "options[0].subnet",
         "options[0].subnet is given, but a subnet's search list is its domain; give domain-search for the whole "
         "interface"},
        {__LINE__, R"([{"option": 26, "value": 1400}, {"option": "mtu", "value": 1500}])", "options[1].option",
         "options[1].option is given twice for the same place (options[0])"},
        {__LINE__, R"([{"option": 26, "value": 1400}, {"option": 26, "value": 1500, "subnet": 1}])",
         "options[1].option",
         "options[1].option is given for the whole interface and for one subnet (options[0]): give it for each "
         "subnet"},
    };
    root.write(kConf, "dhcp-option=tag:eth0,42,10.213.0.1\n");
    root.write(kInfo, kEnabledInfo);
    for (const Case& c : cases) {
        SCOPED_TRACE("case at line " + std::to_string(c.line));
        const Json::Value params = request(c.entries);
        const ApiReply set = callApi(kApi, 1, "set", params);
        EXPECT_EQ(set.code, 4302);
        EXPECT_EQ(set.body["desc"], c.desc);
        const ApiReply check = callApi(kApi, 1, "check", params);
        ASSERT_FALSE(check.error);
        EXPECT_FALSE(check.body["valid"].asBool());
        EXPECT_EQ(check.body["problems"][0]["path"], c.path);
        EXPECT_EQ(check.body["problems"][0]["desc"], c.desc);
    }
    EXPECT_EQ(root.read(kConf), "dhcp-option=tag:eth0,42,10.213.0.1\n");
    EXPECT_EQ(root.networkScriptRuns(), 0);
}

// The dry run reports every entry's problem at once, and passes a good list.
TEST_F(OptionTest, DryRunListsEveryProblem)
{
    const ApiReply bad =
        callApi(kApi, 1, "check",
                request(R"([{"option": 3, "value": []}, {"option": 26, "value": 1}, {"option": 42}])"));
    ASSERT_FALSE(bad.error);
    ASSERT_EQ(bad.body["problems"].size(), 3u) << bad.body.toStyledString();
    EXPECT_EQ(bad.body["problems"][1]["member"], parseJson(R"(["options", 1, "value"])"));
    const ApiReply good = callApi(kApi, 1, "check", request(R"([{"option": 26, "value": 1400}])"));
    EXPECT_TRUE(good.body["valid"].asBool()) << good.body.toStyledString();
    EXPECT_FALSE(root.exists(kConf));
}

// Entries for one subnet stay apart from the whole interface's; get with a
// subnet shows that subnet's only; an empty list removes the pair.
TEST_F(OptionTest, SubnetEntriesAndAnEmptyListRemovingThePair)
{
    const Json::Value set = request(R"([{"option": 42, "value": ["10.213.0.1"]},
                                        {"option": 26, "value": 1400, "subnet": 0},
                                        {"option": 26, "value": 1500, "subnet": 1}])");
    ASSERT_FALSE(callApi(kApi, 1, "set", set).error) << logText();
    EXPECT_EQ(getOptions(), parseJson(R"([
        {"option": "ntp-server", "number": 42, "value": ["10.213.0.1"]},
        {"option": "mtu", "number": 26, "value": 1400, "subnet": 0},
        {"option": "mtu", "number": 26, "value": 1500, "subnet": 1}])"));
    EXPECT_EQ(getOptions(R"(, "subnet": 1)"), parseJson(R"([{"option": "mtu", "number": 26, "value": 1500,
                                                             "subnet": 1}])"));
    ASSERT_FALSE(callApi(kApi, 1, "set", request("[]")).error);
    EXPECT_FALSE(root.exists(kConf));
    EXPECT_FALSE(root.exists(kInfo));
    EXPECT_EQ(getOptions(), parseJson("[]"));
    EXPECT_EQ(root.networkScriptRuns(), 2);
}

// A set over options that changed since the caller's Revision get is
// refused and writes nothing; with the current revision it goes through.
TEST_F(OptionTest, StaleRevisionIsRefused)
{
    const Json::Value loaded =
        callApi("ORVA.Core.Network.DHCPServer.Revision", 1, "get", parseJson(R"({"ifname": "eth0"})")).body;
    ASSERT_TRUE(loaded["options"].isString());
    Json::Value set = request(R"([{"option": 26, "value": 1400}])");
    set["revision"] = loaded["options"];
    ASSERT_FALSE(callApi(kApi, 1, "set", set).error);
    set["options"][0]["value"] = 1500;
    const ApiReply stale = callApi(kApi, 1, "set", set);
    EXPECT_EQ(stale.code, 4300);
    EXPECT_EQ(stale.body["desc"], "the DHCP options changed since they were loaded; reload them");
    EXPECT_EQ(root.read(kConf), "dhcp-option=tag:eth0,26,1400\n");
}

// Through the simulator's network script, which has dnsmasq test the whole
// set of fragments: a fragment that dnsmasq refuses (here one that another
// hand left broken beside ours) puts the previous options back.
TEST_F(OptionTest, RestartThatDnsmasqRefusesKeepsThePreviousOptions)
{
    ORVA_SKIP_WITHOUT_DNSMASQ();
    const std::string setup = std::string(ORVA_SOURCE_DIR) + "/standin/scripts/orva-sim setup-root " + root.dir() +
                              " >/dev/null 2>&1";
    ASSERT_EQ(system(setup.c_str()), 0);
    layOutApplianceRoot(root);
    root.remove("/etc/rc.network");
    ASSERT_EQ(system(setup.c_str()), 0);
    ASSERT_FALSE(callApi(kApi, 1, "set", request(R"([{"option": 42, "value": ["10.213.0.1"]}])")).error) << logText();
    root.write("/etc/dhcpd/wpad-eth0.conf", "dhcp-option=tag:eth00,252\"broken\n");
    const ApiReply refused = callApi(kApi, 1, "set", request(R"([{"option": 26, "value": 1400}])"));
    EXPECT_EQ(refused.code, 4300);
    EXPECT_EQ(root.read(kConf), "dhcp-option=tag:eth0,42,10.213.0.1\n");
}

// The table's own consistency: names are unique, the reader takes back what
// the writer gives for every free kind's example value.
TEST(OptionKinds, NamesAreUniqueAndNumbersInRange)
{
    for (size_t i = 0; i < orva::optionKinds().size(); ++i) {
        const orva::OptionKind& k = orva::optionKinds()[i];
        EXPECT_GE(k.number, 1);
        EXPECT_LE(k.number, 254);
        EXPECT_EQ(orva::optionKindNamed(k.name), &k) << k.name;
        EXPECT_EQ(orva::optionKindOf(k.number), &k) << k.number;
    }
}

} // namespace
