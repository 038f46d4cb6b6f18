// "ORVA.Core.Network.DHCPServer" version 1 "set": the server settings of one
// interface written as a whole, the switch-off pass, clean-up and restarts.
#include "api_reply.h"
#include "conf_files.h"
#include "dnsmasq_check.h"
#include "module_test.h"
#include "named_process.h"
#include "subnet_fixture.h"
#include "unit_log.h"

#include <sys/stat.h>
#include <syslog.h>

#include <filesystem>
#include <functional>
#include <map>
#include <string>
#include <vector>

using orva_test::expectErrorReply;
using orva_test::kDisabledInfo;
using orva_test::kEnabledInfo;
using orva_test::kExampleSubnetConf;
using orva_test::ModuleTest;
using orva_test::subnetConfFile;
using orva_test::subnetConfText;
using orva_test::subnetInfoFile;
using orva_test::withoutLock;

namespace {

constexpr const char* kApi = "ORVA.Core.Network.DHCPServer";

Json::Value subnet(const std::string& start, const std::string& end, bool activated = true,
                   const std::string& gateway = "192.168.1.1", const std::string& netmask = "255.255.255.0")
{
    Json::Value s(Json::objectValue);
    s["activated"] = activated;
    s["pxe"] = false;
    s["startip"] = start;
    s["endip"] = end;
    s["netmask"] = netmask;
    s["gateway"] = gateway;
    return s;
}

// The PXE entry as the read lists it; its addresses are only tested, not stored.
Json::Value pxeEntry(bool activated)
{
    Json::Value s = subnet("10.0.0.100", "10.0.0.200", activated, "10.0.0.1");
    s["pxe"] = true;
    return s;
}

// The worked example's request.
Json::Value exampleRequest()
{
    Json::Value r(Json::objectValue);
    r["ifname"] = "eth0";
    r["enable"] = true;
    r["leasetime"] = 1440;
    r["pdns"] = "192.168.1.1";
    r["sdns"] = "";
    r["domain"] = "lan";
    r["subnetData"].append(subnet("192.168.1.100", "192.168.1.200"));
    return r;
}

void storeSubnet(const orva_test::TestRoot& root, const std::string& tag, const std::string& range, bool on)
{
    root.write(subnetConfFile("eth0", tag), subnetConfText("eth0", tag, range, "192.168.9.1", "192.168.9.1"));
    root.write(subnetInfoFile("eth0", tag), on ? kEnabledInfo : kDisabledInfo);
}

constexpr const char* kStoredPxeConf = "interface=eth0\n"
                                       "dhcp-range=set:pxe,10.0.0.100,10.0.0.200,255.255.255.0,36000\n"
                                       "dhcp-option=tag:pxe,option:router,10.0.0.1\n"
                                       "dhcp-option=tag:pxe,option:dns-server,10.0.0.1\n"
                                       "dhcp-boot=tag:pxe,netboot.0\n"
                                       "dhcp-vendorclass=set:pxe,PXEClient\n";

void storePxe(const orva_test::TestRoot& root, bool on)
{
    root.write(subnetConfFile("eth0", "pxe"), kStoredPxeConf);
    root.write(subnetInfoFile("eth0", "pxe"), on ? kEnabledInfo : kDisabledInfo);
}

orva_test::ApiReply set(const Json::Value& params)
{
    return orva_test::callApi(kApi, 1, "set", params);
}

// The read of the same API, for what a set left behind.
orva_test::ApiReply get(const std::string& ifname)
{
    Json::Value params(Json::objectValue);
    params["ifname"] = ifname;
    return orva_test::callApi(kApi, 1, "get", params);
}

void expectSuccess(const orva_test::ApiReply& reply)
{
    ASSERT_TRUE(reply.reached);
    EXPECT_FALSE(reply.error) << reply.code << " " << reply.body.toStyledString() << orva_test::logText();
    EXPECT_EQ(reply.replies, 1);
    EXPECT_TRUE(reply.body.isNull()) << reply.body.toStyledString();
}

// Every file of the root's configuration directory and the system settings file.
std::map<std::string, std::string> snapshot(const orva_test::TestRoot& root)
{
    std::map<std::string, std::string> files;
    for (const std::string& name : root.list("/etc/dhcpd"))
        files["/etc/dhcpd/" + name] = root.read("/etc/dhcpd/" + name);
    files["/etc/orvainfo.conf"] = root.read("/etc/orvainfo.conf");
    return files;
}

// The files of one interface's pairs, sorted.
std::vector<std::string> pairFiles(const orva_test::TestRoot& root, const std::string& ifname)
{
    std::vector<std::string> names;
    for (const std::string& name : root.list("/etc/dhcpd"))
        if (name.rfind("dhcpd-" + ifname + "-", 0) == 0)
            names.push_back(name);
    return names;
}

// A change to a request.
using Edit = std::function<void(Json::Value&)>;

// A request of a refusal case: the worked example's with "enable" false when
// switchOff, then changed by edit.
Json::Value refusedRequest(bool switchOff, const Edit& edit)
{
    Json::Value request = exampleRequest();
    if (switchOff)
        request["enable"] = false;
    edit(request);
    return request;
}

// The names of the pairs of those tags, in the order pairFiles lists them
// when the tags are in sorted order.
std::vector<std::string> pairNames(const std::string& ifname, const std::vector<std::string>& tags)
{
    std::vector<std::string> names;
    for (const std::string& tag : tags) {
        names.push_back("dhcpd-" + ifname + "-" + tag + ".conf");
        names.push_back("dhcpd-" + ifname + "-" + tag + ".info");
    }
    return names;
}

class DHCPSetTest : public ModuleTest {
protected:
    DHCPSetTest()
    {
        root.setInterfaces({{"eth0", 0}, {"eth1", 0}});
        root.installRecordingNetworkScript();
    }
};

} // namespace

// The worked example is stored byte for byte, the service restarts once, and the
// reply is a null success.
TEST_F(DHCPSetTest, WritesTheExampleSubnet)
{
    expectSuccess(set(exampleRequest()));
    EXPECT_EQ(root.read(subnetConfFile("eth0", "eth00")), kExampleSubnetConf);
    EXPECT_EQ(root.read(subnetInfoFile("eth0", "eth00")), kEnabledInfo);
    EXPECT_EQ(root.read("/etc/rc.network.runs"), "nat-restart-dhcp\n");
    EXPECT_TRUE(orva_test::capturedLog().empty()) << orva_test::logText();
}

// A set followed by a get of the same interface gives the settings back.
TEST_F(DHCPSetTest, SetThenGetRoundTrips)
{
    storePxe(root, false);
    Json::Value request = orva_test::parseJson(R"({
        "ifname": "eth0", "enable": true, "leasetime": 90, "pdns": "192.168.1.1", "sdns": "8.8.8.8",
        "domain": "office.example",
        "subnetData": [
            {"activated": true, "pxe": false, "startip": "192.168.1.100", "endip": "192.168.1.200",
             "netmask": "255.255.255.0", "gateway": "192.168.1.1"},
            {"activated": true, "pxe": true, "startip": "10.0.0.100", "endip": "10.0.0.200",
             "netmask": "255.255.255.0", "gateway": "10.0.0.1"},
            {"activated": false, "pxe": false, "startip": "172.16.0.10", "endip": "172.16.3.20",
             "netmask": "255.255.252.0", "gateway": "172.16.0.1"}]})");
    expectSuccess(set(request));

    const orva_test::ApiReply got = get("eth0");
    ASSERT_FALSE(got.error) << got.body.toStyledString();
    // The read lists the PXE subnet last.
    Json::Value expected = request;
    expected.removeMember("ifname");
    expected.removeMember("subnetData");
    Json::Value& list = expected["subnetList"];
    list.append(request["subnetData"][0]);
    list.append(request["subnetData"][2]);
    list.append(request["subnetData"][1]);
    EXPECT_EQ(got.body, expected) << got.body.toStyledString();
}

// Three subnets over an interface that had five: 0 to 2 rewritten, 3 and 4
// deleted; another interface's pairs stay.
TEST_F(DHCPSetTest, ReplacesFiveSubnetsWithThree)
{
    for (int i = 0; i < 5; ++i)
        storeSubnet(root, "eth0" + std::to_string(i), "192.168.9.10,192.168.9.20,255.255.255.0,60", true);
    root.write(subnetConfFile("eth1", "eth10"),
               subnetConfText("eth1", "eth10", "10.1.0.10,10.1.0.20,255.255.255.0,60", "10.1.0.1", "10.1.0.1"));
    Json::Value request = exampleRequest();
    request["subnetData"].append(subnet("192.168.2.100", "192.168.2.200", true, "192.168.2.1"));
    request["subnetData"].append(subnet("192.168.3.100", "192.168.3.200", true, "192.168.3.1"));
    expectSuccess(set(request));

    EXPECT_EQ(pairFiles(root, "eth0"), pairNames("eth0", {"eth00", "eth01", "eth02"}));
    EXPECT_EQ(root.read(subnetConfFile("eth0", "eth02")),
              subnetConfText("eth0", "eth02", "192.168.3.100,192.168.3.200,255.255.255.0,86400", "192.168.3.1",
                             "192.168.1.1", "lan"));
    EXPECT_TRUE(root.exists(subnetConfFile("eth1", "eth10")));
    EXPECT_EQ(root.networkScriptRuns(), 1);
}

// With the PXE entry between two ordinary ones, the ordinary subnets take indexes
// 0 and 1 and the PXE pair takes the new shared settings and the entry's switch,
// keeping its own range and boot loader.
TEST_F(DHCPSetTest, PxeEntryInTheMiddle)
{
    storePxe(root, false);
    Json::Value request = exampleRequest();
    request["sdns"] = "8.8.8.8";
    request["subnetData"].append(pxeEntry(true));
    request["subnetData"].append(subnet("192.168.2.100", "192.168.2.200", true, "192.168.2.1"));
    expectSuccess(set(request));

    EXPECT_EQ(pairFiles(root, "eth0"), pairNames("eth0", {"eth00", "eth01", "pxe"}));
    EXPECT_EQ(root.read(subnetConfFile("eth0", "eth01")),
              subnetConfText("eth0", "eth01", "192.168.2.100,192.168.2.200,255.255.255.0,86400", "192.168.2.1",
                             "192.168.1.1,8.8.8.8", "lan"));
    EXPECT_EQ(root.read(subnetConfFile("eth0", "pxe")),
              "interface=eth0\n"
              "dhcp-range=set:pxe,10.0.0.100,10.0.0.200,255.255.255.0,86400\n"
              "dhcp-option=tag:pxe,option:router,10.0.0.1\n"
              "dhcp-option=tag:pxe,option:domain-search,lan\n"
              "dhcp-option=tag:pxe,option:domain-name,lan\n"
              "dhcp-option=tag:pxe,option:dns-server,192.168.1.1,8.8.8.8\n"
              "dhcp-boot=tag:pxe,netboot.0\n"
              "dhcp-vendorclass=set:pxe,PXEClient\n");
    EXPECT_EQ(root.read(subnetInfoFile("eth0", "pxe")), kEnabledInfo);
    EXPECT_EQ(orva_test::countUnitMessages(LOG_ERR, "dhcp_base", "netboot.0"), 1) << orva_test::logText();
}

// A PXE entry without a PXE pair fails the call before anything is written,
// the ordinary entries before it included; there is no restart.
TEST_F(DHCPSetTest, PxeEntryWithoutPxePair)
{
    storeSubnet(root, "eth01", "192.168.9.10,192.168.9.20,255.255.255.0,60", true);
    const std::map<std::string, std::string> before = snapshot(root);
    Json::Value request = exampleRequest();
    request["subnetData"].append(pxeEntry(true));
    expectErrorReply(set(request), 4300, "cannot read pxe setting");
    EXPECT_EQ(orva_test::countUnitMessages(LOG_ERR, "dhcp_base", "Cannot read pxe setting on eth0"), 1)
        << orva_test::logText();
    EXPECT_EQ(withoutLock(snapshot(root)), before);
    EXPECT_EQ(root.networkScriptRuns(), 0);
}

// A subnet that is off stores its new range and says "no"; without "enable" each
// subnet's .info follows its "activated" and nothing switches the interface off.
TEST_F(DHCPSetTest, EachInfoFollowsActivated)
{
    storeSubnet(root, "eth01", "192.168.9.10,192.168.9.20,255.255.255.0,60", true);
    for (const bool withEnable : {true, false}) {
        SCOPED_TRACE(withEnable ? "enable true" : "no enable");
        Json::Value request = exampleRequest();
        if (!withEnable)
            request.removeMember("enable");
        request["subnetData"].append(subnet("192.168.2.100", "192.168.2.200", false, "192.168.2.1"));
        expectSuccess(set(request));
        EXPECT_EQ(root.read(subnetInfoFile("eth0", "eth00")), kEnabledInfo);
        EXPECT_EQ(root.read(subnetInfoFile("eth0", "eth01")), kDisabledInfo);
        EXPECT_EQ(root.read(subnetConfFile("eth0", "eth01")),
                  subnetConfText("eth0", "eth01", "192.168.2.100,192.168.2.200,255.255.255.0,86400", "192.168.2.1",
                                 "192.168.1.1", "lan"));
    }
    EXPECT_EQ(root.networkScriptRuns(), 2);
}

// The lease time in minutes is stored in seconds in every .conf of the interface,
// the PXE one included; none given (or 0) stores 36000, the 600 minutes that the
// read shows for it; 1 minute, under the 2 minutes dnsmasq serves at least,
// stores those 2, which the read shows.
TEST_F(DHCPSetTest, LeaseTimeInEveryConf)
{
    const struct {
        const char* what;
        Json::Value minutes; // null: no "leasetime"
        std::string seconds;
        int shown;
    } cases[] = {
        {"one day", 1440, "86400", 1440}, {"none", Json::Value(), "36000", 600},
        {"zero", 0, "36000", 600},        {"one minute", 1, "120", 2},
        {"two minutes", 2, "120", 2},     {"largest", 35791394, "2147483640", 35791394},
    };
    for (const auto& k : cases) {
        SCOPED_TRACE(k.what);
        storePxe(root, true);
        Json::Value request = exampleRequest();
        if (k.minutes.isNull())
            request.removeMember("leasetime");
        else
            request["leasetime"] = k.minutes;
        request["subnetData"].append(subnet("192.168.2.100", "192.168.2.200", false, "192.168.2.1"));
        request["subnetData"].append(pxeEntry(true));
        expectSuccess(set(request));
        for (const char* tag : {"eth00", "eth01", "pxe"})
            EXPECT_NE(root.read(subnetConfFile("eth0", tag)).find(",255.255.255.0," + k.seconds + "\n"),
                      std::string::npos)
                << tag << "\n"
                << root.read(subnetConfFile("eth0", tag));
        EXPECT_EQ(get("eth0").body["leasetime"], Json::Value(k.shown));
    }
}

// Every bad request is refused with 4302 before anything is written, also with
// "enable" false (no switch-off pass, no restart): the checks of the request, the
// members of the wrong type, and every value that dnsmasq would refuse.
TEST_F(DHCPSetTest, BadRequestsChangeNothing)
{
    root.setInterfaces({{"eth0", 0}, {"abcdefghijklmnop", 0}, {"a,b", 0}});
    storeSubnet(root, "eth00", "192.168.9.10,192.168.9.20,255.255.255.0,60", true);
    storePxe(root, true);
    root.write("/etc/orvainfo.conf", "pxeenable=\"yes\"\n");
    auto member = [](const char* key, const Json::Value& value) {
        return Edit([=](Json::Value& r) { r[key] = value; });
    };
    auto without = [](const char* key) { return Edit([=](Json::Value& r) { r.removeMember(key); }); };
    auto second = [](const char* key, const Json::Value& value) {
        return Edit([=](Json::Value& r) {
            r["subnetData"].append(subnet("192.168.2.100", "192.168.2.200", true, "192.168.2.1"));
            if (value.isNull())
                r["subnetData"][1].removeMember(key);
            else
                r["subnetData"][1][key] = value;
        });
    };
    auto first = [](const char* key, const Json::Value& value) {
        return Edit([=](Json::Value& r) { r["subnetData"][0][key] = value; });
    };
    const Json::Value emptyArray(Json::arrayValue);
    const Json::Value emptyObject(Json::objectValue);
    const std::string ipMsg = " is not an IPv4 address";
    const struct {
        const char* what;
        Edit edit;
        std::string desc;
        std::string log; // the logged text when the refusal has its own
    } cases[] = {
        {"no ifname", without("ifname"), "no ifname parameter", "no ifname parameter"},
        {"empty ifname", member("ifname", ""), "no ifname parameter", "no ifname parameter"},
        {"ifname number", member("ifname", 5), "no ifname parameter", "no ifname parameter"},
        {"ifname with /", member("ifname", "eth0/x"), "no interface name!", "WRONG interface name!"},
        {"ifname with line feed", member("ifname", "eth0\n"), "no interface name!", "WRONG interface name!"},
        {"ifname too long", member("ifname", "abcdefghijklmnop"), "interface name too long", ""},
        {"ifname with comma", member("ifname", "a,b"), "interface name cannot be used in a dnsmasq line", ""},
        {"no pdns", without("pdns"), "no pdns parameter", "no pdns parameter"},
        {"leasetime text", member("leasetime", "60"), "leasetime is not an int", "leasetime is not an int"},
        {"leasetime fraction", member("leasetime", 1.5), "leasetime is not an int", "leasetime is not an int"},
        {"leasetime beyond int", member("leasetime", Json::Value(Json::Int64(1) << 40)), "leasetime is not an int",
         "leasetime is not an int"},
        {"no subnetData", without("subnetData"), "no subnet found", "No subnet found"},
        {"empty subnetData", member("subnetData", emptyArray), "no subnet found", "No subnet found"},
        {"domain with line feed", member("domain", "lan\nport=0"), "domain holds a line break or NUL", ""},
        {"pdns with carriage return", member("pdns", "192.168.1.1\r"), "pdns holds a line break or NUL", ""},
        {"sdns with NUL", member("sdns", std::string("8.8.8.8\0x", 9)), "sdns holds a line break or NUL", ""},
        {"gateway with line feed", second("gateway", "192.168.2.1\ndhcp-range=x"),
         "subnetData[1].gateway holds a line break or NUL", ""},
        {"second subnet empty gateway", second("gateway", ""), "subnet cannot have empty member",
         "Subnet cannot have empty member"},
        {"second subnet without startip", second("startip", Json::Value()), "subnet cannot have empty member",
         "Subnet cannot have empty member"},
        // Values that dnsmasq refuses.
        {"startip abc", first("startip", "abc"), "subnetData[0].startip" + ipMsg, ""},
        {"endip out of range", first("endip", "192.168.1.300"), "subnetData[0].endip" + ipMsg, ""},
        {"gateway name", first("gateway", "router.lan"), "subnetData[0].gateway" + ipMsg, ""},
        {"leading zero", first("startip", "192.168.1.010"), "subnetData[0].startip" + ipMsg, ""},
        {"netmask with a gap", first("netmask", "255.0.255.0"), "subnetData[0].netmask is not a netmask", ""},
        {"range over two subnets", first("endip", "192.168.2.200"),
         "subnetData[0]: startip to endip is no range within one subnet of netmask", ""},
        {"descending range", first("endip", "192.168.1.50"),
         "subnetData[0]: startip to endip is no range within one subnet of netmask", ""},
        {"empty pdns", member("pdns", ""), "pdns" + ipMsg, ""},
        {"pdns name", member("pdns", "dns.example"), "pdns" + ipMsg, ""},
        {"sdns list", member("sdns", "8.8.8.8,8.8.4.4"), "sdns" + ipMsg, ""},
        {"domain with blank", member("domain", "my lan"), "domain is not a valid domain name", ""},
        {"domain with comma", member("domain", "a,b"), "domain is not a valid domain name", ""},
        {"domain too long", member("domain", std::string(300, 'a')), "domain is not a valid domain name", ""},
        {"negative leasetime", member("leasetime", -1), "leasetime must be 0 to 35791394 minutes", ""},
        {"leasetime overflowing seconds", member("leasetime", 35791395), "leasetime must be 0 to 35791394 minutes",
         ""},
        {"largest int leasetime", member("leasetime", 2147483647), "leasetime must be 0 to 35791394 minutes", ""},
        // Members of the wrong type.
        {"enable text", member("enable", "no"), "enable is not a boolean", ""},
        {"enable null", member("enable", Json::Value()), "enable is not a boolean", ""},
        {"pdns number", member("pdns", 5), "pdns is not a string", ""},
        {"sdns boolean", member("sdns", true), "sdns is not a string", ""},
        {"domain array", member("domain", emptyArray), "domain is not a string", ""},
        {"subnetData object", member("subnetData", emptyObject), "subnetData is not an array", ""},
        {"subnetData text", member("subnetData", "x"), "subnetData is not an array", ""},
        {"entry number", Edit([](Json::Value& r) { r["subnetData"][0] = 5; }), "subnetData[0] is not an object", ""},
        {"activated text", first("activated", "yes"), "subnetData[0].activated is not a boolean", ""},
        {"pxe number", first("pxe", 1), "subnetData[0].pxe is not a boolean", ""},
        {"startip number", first("startip", 5), "subnetData[0].startip is not a string", ""},
        {"gateway object", first("gateway", emptyObject), "subnetData[0].gateway is not a string", ""},
        {"endip boolean", first("endip", true), "subnetData[0].endip is not a string", ""},
        {"netmask number", first("netmask", 24), "subnetData[0].netmask is not a string", ""},
        {"startip with line feed", first("startip", "192.168.1.100\n"),
         "subnetData[0].startip holds a line break or NUL", ""},
        {"endip with carriage return", first("endip", "192.168.1.200\r"),
         "subnetData[0].endip holds a line break or NUL", ""},
        {"netmask with NUL", first("netmask", std::string("255.255.255.0\0x", 15)),
         "subnetData[0].netmask holds a line break or NUL", ""},
        {"netmask no address", first("netmask", "x"), "subnetData[0].netmask is not a netmask", ""},
        {"PXE entry netmask array", Edit([&](Json::Value& r) {
             r["subnetData"].append(pxeEntry(true));
             r["subnetData"][1]["netmask"] = emptyArray;
         }),
         "subnetData[1].netmask is not a string", ""},
    };
    const std::map<std::string, std::string> before = snapshot(root);
    for (const auto& k : cases) {
        for (const bool switchOff : {false, true}) {
            SCOPED_TRACE(std::string(k.what) + (switchOff ? ", enable false" : ""));
            const Json::Value request = refusedRequest(switchOff, k.edit);
            orva_test::clearLog();
            expectErrorReply(set(request), 4302, k.desc);
            EXPECT_EQ(orva_test::countUnitMessages(LOG_ERR, "dhcp_base", k.log.empty() ? k.desc : k.log), 1)
                << orva_test::logText();
            EXPECT_EQ(snapshot(root), before);
            EXPECT_EQ(root.networkScriptRuns(), 0);
        }
    }
    // Parameters that are no object at all.
    expectErrorReply(set(Json::Value(Json::arrayValue)), 4302, "no ifname parameter");
    EXPECT_EQ(snapshot(root), before);
}

// At most 64 subnets per interface (their tags fit on a 15-character name):
// one more is refused before anything is written.
TEST_F(DHCPSetTest, RefusesMoreSubnetsThanTheLimit)
{
    root.setInterfaces({{"abcdefghijklmno", 0}});
    Json::Value request = exampleRequest();
    request["ifname"] = "abcdefghijklmno";
    for (int i = 1; i < 64; ++i)
        request["subnetData"].append(subnet("192.168.1.100", "192.168.1.200"));
    expectSuccess(set(request));
    EXPECT_EQ(pairFiles(root, "abcdefghijklmno").size(), 128u);
    request["subnetData"].append(subnet("192.168.1.100", "192.168.1.200"));
    expectErrorReply(set(request), 4302, "subnetData holds more than 64 subnets, the most one interface may have");
    EXPECT_EQ(pairFiles(root, "abcdefghijklmno").size(), 128u);
    EXPECT_EQ(root.networkScriptRuns(), 1);
}

// An interface that the platform does not know is refused before anything is written.
TEST_F(DHCPSetTest, UnknownInterface)
{
    Json::Value request = exampleRequest();
    request["ifname"] = "eth9";
    expectErrorReply(set(request), 4302, "ifname not exist");
    EXPECT_EQ(orva_test::countUnitMessages(LOG_ERR, "dhcp_base", "ifname not exist"), 1) << orva_test::logText();
    EXPECT_TRUE(pairFiles(root, "eth9").empty());
    EXPECT_EQ(root.networkScriptRuns(), 0);
}

// A request that the interface or the access-point test refuses gets that
// reply, whatever else it holds; with "enable" false too it is refused before
// the switch-off pass, with nothing written and no restart.
TEST_F(DHCPSetTest, InterfaceAndAccessPointRefusalsStandOverOtherFaults)
{
    root.write(subnetConfFile("lbr0", "lbr0"),
               subnetConfText("lbr0", "lbr0", "10.10.0.10,10.10.0.20,255.255.255.0,60", "10.10.0.1", "10.10.0.1"));
    const Json::Value clashing = subnet("10.10.0.100", "10.10.0.200", true, "10.10.0.1");
    const struct {
        const char* what;
        Edit edit;
        std::string desc;
    } cases[] = {
        {"unknown interface, startip abc",
         [](Json::Value& r) {
             r["ifname"] = "eth9";
             r["subnetData"][0]["startip"] = "abc";
         },
         "ifname not exist"},
        {"unknown interface with a comma", [](Json::Value& r) { r["ifname"] = "a,b"; }, "ifname not exist"},
        {"unknown interface of 16 characters", [](Json::Value& r) { r["ifname"] = "abcdefghijklmnop"; },
         "ifname not exist"},
        {"unknown interface, no subnet",
         [](Json::Value& r) {
             r["ifname"] = "eth9";
             r["subnetData"] = Json::Value(Json::arrayValue);
         },
         "ifname not exist"},
        {"unknown interface, negative leasetime",
         [](Json::Value& r) {
             r["ifname"] = "eth9";
             r["leasetime"] = -1;
         },
         "ifname not exist"},
        {"clash, then an empty gateway",
         [&](Json::Value& r) {
             r["subnetData"][0] = clashing;
             r["subnetData"].append(subnet("192.168.2.100", "192.168.2.200", true, ""));
         },
         "isSameApSubnet"},
        {"clash, pdns no address",
         [&](Json::Value& r) {
             r["subnetData"][0] = clashing;
             r["pdns"] = "dns.example";
         },
         "isSameApSubnet"},
        {"clash, then a gateway with a line feed",
         [&](Json::Value& r) {
             r["subnetData"][0] = clashing;
             r["subnetData"].append(subnet("192.168.2.100", "192.168.2.200", true, "192.168.2.1\nport=0"));
         },
         "isSameApSubnet"},
    };
    for (const auto& k : cases) {
        for (const bool switchOff : {false, true}) {
            SCOPED_TRACE(std::string(k.what) + (switchOff ? ", enable false" : ""));
            const Json::Value request = refusedRequest(switchOff, k.edit);
            orva_test::clearLog();
            expectErrorReply(set(request), 4302, k.desc);
            EXPECT_EQ(orva_test::countUnitMessages(LOG_ERR, "dhcp_base", k.desc), 1) << orva_test::logText();
            EXPECT_FALSE(root.exists(subnetConfFile("eth0", "eth00")));
            EXPECT_EQ(root.networkScriptRuns(), 0);
        }
    }
}

// An address in the access-point subnet, under the entry's netmask or the access
// point's own, is refused before anything is written; so is any entry when the
// access point's pair cannot be read. The PXE entry's addresses count too.
TEST_F(DHCPSetTest, AccessPointSubnetClash)
{
    const std::string ap = subnetConfFile("lbr0", "lbr0");
    const struct {
        const char* what;
        std::string apConf;
        Json::Value entry;
    } cases[] = {
        {"gateway inside",
         subnetConfText("lbr0", "lbr0", "10.10.0.10,10.10.0.20,255.255.255.0,60", "10.10.0.1", "10.10.0.1"),
         subnet("192.168.1.100", "192.168.1.200", true, "10.10.0.5")},
        {"under the entry's netmask",
         subnetConfText("lbr0", "lbr0", "10.10.0.10,10.10.0.20,255.255.255.0,60", "10.10.0.1", "10.10.0.1"),
         subnet("10.10.1.10", "10.10.1.20", true, "10.10.1.1", "255.255.0.0")},
        {"under the access point's netmask",
         subnetConfText("lbr0", "lbr0", "10.10.0.10,10.10.0.20,255.255.0.0,60", "10.10.0.1", "10.10.0.1"),
         subnet("10.10.5.10", "10.10.5.20", true, "10.10.5.1")},
        {"PXE entry inside",
         subnetConfText("lbr0", "lbr0", "10.0.0.10,10.0.0.20,255.255.255.0,60", "10.0.0.1", "10.0.0.1"),
         pxeEntry(true)},
        {"access point without router line",
         "interface=lbr0\ndhcp-range=set:lbr0,10.10.0.10,10.10.0.20,255.255.255.0,60\n"
         "dhcp-option=tag:lbr0,option:dns-server,10.10.0.1\n",
         subnet("192.168.1.100", "192.168.1.200")},
    };
    storeSubnet(root, "eth00", "192.168.9.10,192.168.9.20,255.255.255.0,60", true);
    storePxe(root, false);
    for (const auto& k : cases) {
        SCOPED_TRACE(k.what);
        root.write(ap, k.apConf);
        const std::map<std::string, std::string> before = snapshot(root);
        Json::Value request = exampleRequest();
        request["subnetData"].append(k.entry);
        orva_test::clearLog();
        expectErrorReply(set(request), 4302, "isSameApSubnet");
        EXPECT_EQ(orva_test::countUnitMessages(LOG_ERR, "dhcp_base", "isSameApSubnet"), 1) << orva_test::logText();
        // The access point's pair is read once per address tested: a pair that
        // cannot be parsed says so once, beside the refusal.
        const bool unparsable = k.apConf.find("option:router") == std::string::npos;
        EXPECT_EQ(orva_test::capturedLog().size(), unparsable ? 2u : 1u) << orva_test::logText();
        EXPECT_EQ(snapshot(root), before);
    }
    EXPECT_EQ(root.networkScriptRuns(), 0);
    root.write(ap,
               subnetConfText("lbr0", "lbr0", "10.10.0.10,10.10.0.20,255.255.255.0,60", "10.10.0.1", "10.10.0.1"));
    expectSuccess(set(exampleRequest()));
}

// "enable" false with a PXE subnet that was on: network boot is switched off in
// the system settings, the new list is stored with every .info of the interface
// saying "no", and the service restarts twice.
TEST_F(DHCPSetTest, SwitchOffWithPxeOn)
{
    storeSubnet(root, "eth00", "192.168.9.10,192.168.9.20,255.255.255.0,60", true);
    storeSubnet(root, "eth01", "192.168.8.10,192.168.8.20,255.255.255.0,60", true);
    storePxe(root, true);
    root.write("/etc/orvainfo.conf", "hostname=\"nas\"\npxeenable=\"yes\"\n");
    Json::Value request = exampleRequest();
    request["enable"] = false;
    expectSuccess(set(request));
    EXPECT_EQ(root.read("/etc/orvainfo.conf"), "hostname=\"nas\"\npxeenable=\"no\"\n");
    EXPECT_EQ(pairFiles(root, "eth0"), pairNames("eth0", {"eth00", "pxe"}));
    EXPECT_EQ(root.read(subnetConfFile("eth0", "eth00")), kExampleSubnetConf);
    EXPECT_EQ(root.read(subnetInfoFile("eth0", "eth00")), kDisabledInfo);
    EXPECT_EQ(root.read(subnetConfFile("eth0", "pxe")), kStoredPxeConf);
    EXPECT_EQ(root.read(subnetInfoFile("eth0", "pxe")), kDisabledInfo);
    EXPECT_EQ(root.networkScriptRuns(), 2);
}

// A PXE subnet that was off leaves the system settings alone.
TEST_F(DHCPSetTest, SwitchOffWithPxeOffKeepsPxeenable)
{
    storePxe(root, false);
    root.write("/etc/orvainfo.conf", "pxeenable=\"yes\"\n");
    Json::Value request = exampleRequest();
    request["enable"] = false;
    expectSuccess(set(request));
    EXPECT_EQ(root.read("/etc/orvainfo.conf"), "pxeenable=\"yes\"\n");
    EXPECT_EQ(root.read(subnetInfoFile("eth0", "pxe")), kDisabledInfo);
}

// "enable" false on an interface that the platform does not know is refused
// before the switch-off pass: the files that carry the name stay, no restart.
TEST_F(DHCPSetTest, SwitchOffUnknownInterface)
{
    root.write(subnetConfFile("eth9", "eth90"),
               subnetConfText("eth9", "eth90", "10.9.0.10,10.9.0.20,255.255.255.0,60", "10.9.0.1", "10.9.0.1"));
    root.write(subnetInfoFile("eth9", "eth90"), kEnabledInfo);
    Json::Value request = exampleRequest();
    request["ifname"] = "eth9";
    request["enable"] = false;
    expectErrorReply(set(request), 4302, "ifname not exist");
    EXPECT_EQ(root.read(subnetInfoFile("eth9", "eth90")), kEnabledInfo);
    EXPECT_EQ(root.networkScriptRuns(), 0);
}

// A list of only the PXE entry with "enable" false: every ordinary pair goes,
// and the final switch-off still finds the PXE .info.
TEST_F(DHCPSetTest, SwitchOffWithOnlyThePxeEntry)
{
    storeSubnet(root, "eth00", "192.168.9.10,192.168.9.20,255.255.255.0,60", true);
    storeSubnet(root, "eth01", "192.168.8.10,192.168.8.20,255.255.255.0,60", false);
    storePxe(root, true);
    Json::Value request = exampleRequest();
    request["enable"] = false;
    request["subnetData"][0] = pxeEntry(true);
    expectSuccess(set(request));
    EXPECT_EQ(pairFiles(root, "eth0"), pairNames("eth0", {"pxe"}));
    EXPECT_EQ(root.read(subnetInfoFile("eth0", "pxe")), kDisabledInfo);
    EXPECT_EQ(root.networkScriptRuns(), 2);
}

// An error of the switch-off pass is the reply and ends the call: nothing of
// the pass or of the new list is written, and nothing restarts.
TEST_F(DHCPSetTest, SwitchOffPassErrorsAreTheReply)
{
    const std::string noRouter = "interface=eth0\ndhcp-range=set:eth00,192.168.9.10,192.168.9.20,255.255.255.0,60\n"
                                 "dhcp-option=tag:eth00,option:dns-server,192.168.9.1\n";
    const std::string pxeNoRouter = "interface=eth0\ndhcp-range=set:pxe,10.0.0.100,10.0.0.200,255.255.255.0,60\n"
                                    "dhcp-option=tag:pxe,option:dns-server,10.0.0.1\n";
    const struct {
        const char* what;
        std::function<void(const orva_test::TestRoot&)> prepare;
        std::string desc;
        std::string log;
    } cases[] = {
        {"stored subnet unreadable",
         [&](const orva_test::TestRoot& r) { r.write(subnetConfFile("eth0", "eth00"), noRouter); },
         "cannot get dhcp server config!", "Cannot get dhcp server config on interface:eth0"},
        {"stored subnet unwritable",
         [](const orva_test::TestRoot& r) {
             storeSubnet(r, "eth00", "192.168.9.10,192.168.9.20,255.255.255.0,60", true);
             r.remove(subnetInfoFile("eth0", "eth00"));
             std::filesystem::create_directories(r.path(subnetInfoFile("eth0", "eth00")));
         },
         "set dhcp server config failed!", "Write DHCP Server Config Files failed!"},
        {"PXE subnet unreadable",
         [&](const orva_test::TestRoot& r) {
             r.write(subnetConfFile("eth0", "pxe"), pxeNoRouter);
             r.write(subnetInfoFile("eth0", "pxe"), kEnabledInfo);
         },
         "cannot get dhcp pxe server config!", "Cannot get dhcp server config on interface:eth0"},
        {"pxeenable unwritable",
         [](const orva_test::TestRoot& r) {
             storePxe(r, true);
             std::filesystem::create_directories(r.path("/etc/orvainfo.conf"));
         },
         "failed to set pxeenable of orvainfo.conf!", "Failed to set pxeenable of orvainfo.conf. "},
        {"PXE subnet unwritable",
         [](const orva_test::TestRoot& r) {
             r.write(subnetConfFile("eth0", "pxe"), kStoredPxeConf);
             std::filesystem::create_directories(r.path(subnetInfoFile("eth0", "pxe")));
         },
         "set dhcp pxe server config failed!", "Write DHCP Server Config Files failed!"},
    };
    for (const auto& k : cases) {
        SCOPED_TRACE(k.what);
        // A fresh root per case; it takes over ORVA_ROOT while it lives.
        orva_test::TestRoot caseRoot;
        caseRoot.setInterfaces({{"eth0", 0}});
        caseRoot.installRecordingNetworkScript();
        k.prepare(caseRoot);
        const std::map<std::string, std::string> before = snapshot(caseRoot);
        orva_test::clearLog();
        Json::Value request = exampleRequest();
        request["enable"] = false;
        expectErrorReply(set(request), 4300, k.desc);
        EXPECT_EQ(orva_test::countUnitMessages(LOG_ERR, "dhcp_base", k.log), 1) << orva_test::logText();
        EXPECT_EQ(withoutLock(snapshot(caseRoot)), before);
        EXPECT_EQ(caseRoot.networkScriptRuns(), 0);
    }
}

// A configuration folder that cannot be used (a file in its place) fails the
// call before anything is written, with no restart.
TEST_F(DHCPSetTest, UnusableConfigurationFolder)
{
    std::filesystem::remove_all(root.path("/etc/dhcpd"));
    root.write("/etc/dhcpd", "a file where the directory belongs\n");
    for (const bool switchOff : {false, true}) {
        Json::Value request = exampleRequest();
        request["enable"] = !switchOff;
        expectErrorReply(set(request), 4300, "cannot lock the DHCP server configuration");
    }
    EXPECT_EQ(root.read("/etc/dhcpd"), "a file where the directory belongs\n");
    EXPECT_EQ(root.networkScriptRuns(), 0);
}

// A PXE pair that cannot be written ends the request with 4300, with nothing
// written and no restart.
TEST_F(DHCPSetTest, PxeWriteFailure)
{
    root.write(subnetConfFile("eth0", "pxe"), kStoredPxeConf);
    std::filesystem::create_directories(root.path(subnetInfoFile("eth0", "pxe")));
    Json::Value request = exampleRequest();
    request["subnetData"].append(pxeEntry(true));
    expectErrorReply(set(request), 4300, "write DHCP PXE Server Config Files failed");
    EXPECT_EQ(orva_test::countUnitMessages(LOG_ERR, "dhcp_base", "Write DHCP Server Config Files failed!"), 1)
        << orva_test::logText();
    EXPECT_FALSE(root.exists(subnetConfFile("eth0", "eth00")));
    EXPECT_EQ(root.read(subnetConfFile("eth0", "pxe")), kStoredPxeConf);
    EXPECT_EQ(root.networkScriptRuns(), 0);
}

// A restart that fails (dnsmasq refused the set, could not bind or did not
// start) puts the previous files back, restarts with them, and replies 4300
// with the network script's words.
TEST_F(DHCPSetTest, FailedRestartPutsThePreviousFilesBack)
{
    // No test runs "named" meanwhile: the restart decides the DNS placeholder.
    const orva_test::NamedProcess noNamed;
    storeSubnet(root, "eth00", "192.168.9.10,192.168.9.20,255.255.255.0,60", true);
    storeSubnet(root, "eth01", "192.168.8.10,192.168.8.20,255.255.255.0,60", true);
    const std::map<std::string, std::string> before = snapshot(root);
    orva_test::installFailingNetworkScript(root, "dnsmasq: failed to create listening socket: Address in use",
                                           "192.168.1.100");
    const orva_test::ApiReply reply = set(exampleRequest());
    expectErrorReply(reply, 4300,
                     "restarting the DHCP service failed, the previous configuration is back: "
                     "dnsmasq: failed to create listening socket: Address in use");
    EXPECT_EQ(withoutLock(snapshot(root)), withoutLock(before));
    // The second restart, with the previous files, succeeds.
    EXPECT_EQ(root.networkScriptRuns(), 2);
    EXPECT_EQ(orva_test::countUnitMessages(LOG_ERR, "orvadhcp", "Failed to restart DHCP SERVER"), 1)
        << orva_test::logText();
}

// The DNS-serving decision runs for every list, one of only the PXE entry too:
// every restart decides it.
TEST_F(DHCPSetTest, DnsDecisionForEveryList)
{
    orva_test::NamedProcess named;
    ASSERT_TRUE(named.start()) << "cannot run a process named \"named\"";
    storePxe(root, true);
    Json::Value pxeOnly = exampleRequest();
    pxeOnly["subnetData"][0] = pxeEntry(true);
    for (const Json::Value& request : {pxeOnly, exampleRequest()}) {
        root.remove("/etc/dhcpd/dhcpd-dns-dns.conf");
        expectSuccess(set(request));
        EXPECT_EQ(root.read("/etc/dhcpd/dhcpd-dns-dns.conf"),
                  "port=0\ninterface=dns\ndhcp-range=set:dns,127.0.0.1,127.0.0.1,255.255.255.0,86400\n"
                  "dhcp-option=tag:dns,option:router,127.0.0.1\ndhcp-option=tag:dns,option:dns-server,127.0.0.1\n");
        EXPECT_EQ(root.read("/etc/dhcpd/dhcpd-dns-dns.info"), kEnabledInfo);
    }
}

// dnsmasq takes every fragment that successful calls leave in the configuration
// directory: ordinary subnets on and off, the PXE pair and the placeholders.
TEST_F(DHCPSetTest, DnsmasqTakesEveryWrittenFragment)
{
    ORVA_SKIP_WITHOUT_DNSMASQ();
    orva_test::NamedProcess named;
    ASSERT_TRUE(named.start()) << "cannot run a process named \"named\"";
    storePxe(root, true);
    const char* requests[] = {
        R"({"ifname": "eth0", "enable": true, "leasetime": 1440, "pdns": "192.168.1.1", "sdns": "", "domain": "lan",
            "subnetData": [{"activated": true, "startip": "192.168.1.100", "endip": "192.168.1.200",
                            "netmask": "255.255.255.0", "gateway": "192.168.1.1"}]})",
        R"({"ifname": "eth0", "pdns": "0.0.0.0", "sdns": "8.8.8.8", "domain": "a-b_c.example.com", "leasetime": 0,
            "subnetData": [{"activated": false, "startip": "10.0.0.5", "endip": "10.0.0.5",
                            "netmask": "255.255.255.255", "gateway": "10.0.0.1"},
                           {"pxe": true, "activated": true},
                           {"activated": true, "startip": "172.16.0.1", "endip": "172.31.255.254",
                            "netmask": "255.240.0.0", "gateway": "172.16.0.1"}]})",
        R"({"ifname": "eth1", "enable": false, "leasetime": 35791394, "pdns": "9.9.9.9",
            "subnetData": [{"activated": true, "startip": "192.168.50.2", "endip": "192.168.50.254",
                            "netmask": "255.255.255.0", "gateway": "192.168.50.1"}]})",
    };
    for (const char* text : requests) {
        SCOPED_TRACE(text);
        expectSuccess(set(orva_test::parseJson(text)));
        const std::vector<std::string> fragments = orva_test::dhcpdFragments(root);
        EXPECT_GE(fragments.size(), 3u);
        EXPECT_EQ(orva_test::dnsmasqRefusal(fragments), "");
    }
}

// "enable" false over a PXE pair whose range names no lease time: the switch-off
// pass writes it back with the lease time dnsmasq served (3600 seconds), not
// with "-1", which dnsmasq refuses.
TEST_F(DHCPSetTest, SwitchOffKeepsAPxeRangeWithoutLeaseTimeServable)
{
    ORVA_SKIP_WITHOUT_DNSMASQ();
    root.write(subnetConfFile("eth0", "pxe"), "interface=eth0\n"
                                              "dhcp-range=set:pxe,10.0.0.100,10.0.0.200,255.255.255.0\n"
                                              "dhcp-option=tag:pxe,option:router,10.0.0.1\n"
                                              "dhcp-option=tag:pxe,option:dns-server,10.0.0.1\n"
                                              "dhcp-boot=tag:pxe,netboot.0\n"
                                              "dhcp-vendorclass=set:pxe,PXEClient\n");
    root.write(subnetInfoFile("eth0", "pxe"), kEnabledInfo);
    Json::Value request = exampleRequest();
    request["enable"] = false;
    expectSuccess(set(request));
    EXPECT_NE(root.read(subnetConfFile("eth0", "pxe")).find("10.0.0.200,255.255.255.0,3600\n"), std::string::npos)
        << root.read(subnetConfFile("eth0", "pxe"));
    EXPECT_EQ(root.read(subnetInfoFile("eth0", "pxe")), kDisabledInfo);
    EXPECT_EQ(orva_test::dnsmasqRefusal(orva_test::dhcpdFragments(root)), "");
}

// A pair behind a gap (eth03 with no eth02) is no hidden subnet: the switch-off
// pass of "enable" false reaches it, and a set deletes it with every other
// pair beyond its new list.
TEST_F(DHCPSetTest, PairsBehindAGapAreSwitchedOffAndDeleted)
{
    for (const char* tag : {"eth00", "eth01", "eth03"})
        storeSubnet(root, tag, "192.168.9.10,192.168.9.20,255.255.255.0,60", true);
    // The switch-off pass alone, as a restart sees it: a network script that
    // keeps what the first restart found.
    root.write("/etc/rc.network", "#!/bin/sh\necho \"$*\" >> '" + root.path("/etc/rc.network.runs") + "'\n[ -e '" +
                                      root.path("/pass.info") + "' ] || cp '" +
                                      root.path(subnetInfoFile("eth0", "eth03")) + "' '" + root.path("/pass.info") +
                                      "'\nexit 0\n");
    chmod(root.path("/etc/rc.network").c_str(), 0755);
    Json::Value request = exampleRequest();
    request["enable"] = false;
    expectSuccess(set(request));
    EXPECT_EQ(root.read("/pass.info"), kDisabledInfo);
    EXPECT_EQ(pairFiles(root, "eth0"), pairNames("eth0", {"eth00"}));
    EXPECT_EQ(root.read(subnetInfoFile("eth0", "eth00")), kDisabledInfo);
    EXPECT_EQ(root.networkScriptRuns(), 2);

    storeSubnet(root, "eth05", "192.168.9.10,192.168.9.20,255.255.255.0,60", true);
    expectSuccess(set(exampleRequest()));
    EXPECT_EQ(pairFiles(root, "eth0"), pairNames("eth0", {"eth00"}));
    EXPECT_EQ(root.read(subnetInfoFile("eth0", "eth00")), kEnabledInfo);
}
