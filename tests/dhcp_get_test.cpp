// "ORVA.Core.Network.DHCPServer" version 1 "get": the server settings of one interface.
#include "api_reply.h"
#include "module_test.h"
#include "subnet_fixture.h"
#include "unit_log.h"

#include <syslog.h>

#include <string>

using orva_test::expectErrorReply;
using orva_test::ModuleTest;

namespace {

constexpr const char* kApi = "ORVA.Core.Network.DHCPServer";

struct Subnet {
    std::string tag;
    std::string info = "yes"; // "" for no .info
    std::string range = "192.168.1.100,192.168.1.200,255.255.255.0,86400";
    std::string gateway = "192.168.1.1";
    std::string dns = "192.168.1.1";
    std::string domain = "lan";
};

// Writes one subnet's pair of eth0 as the module stores it.
void writeSubnet(const orva_test::TestRoot& root, const Subnet& s)
{
    root.write(orva_test::subnetConfFile("eth0", s.tag),
               orva_test::subnetConfText("eth0", s.tag, s.range, s.gateway, s.dns, s.domain));
    if (!s.info.empty())
        root.write(orva_test::subnetInfoFile("eth0", s.tag), "enable=\"" + s.info + "\"\n");
}

Json::Value getFor(const Json::Value& ifname)
{
    Json::Value params(Json::objectValue);
    params["ifname"] = ifname;
    return params;
}

orva_test::ApiReply get(const Json::Value& params)
{
    return orva_test::callApi(kApi, 1, "get", params);
}

// One success reply with exactly the body of that JSON text, and nothing logged.
void expectQuietSuccess(const orva_test::ApiReply& reply, const char* bodyJson)
{
    ASSERT_TRUE(reply.reached);
    ASSERT_FALSE(reply.error) << reply.body.toStyledString() << orva_test::logText();
    EXPECT_EQ(reply.replies, 1);
    EXPECT_EQ(reply.body, orva_test::parseJson(bodyJson)) << reply.body.toStyledString();
    EXPECT_TRUE(orva_test::capturedLog().empty()) << orva_test::logText();
}

class DHCPGetTest : public ModuleTest {
protected:
    DHCPGetTest() { root.setInterfaces({{"eth0", 0}, {"eth1", 0}}); }
};

} // namespace

// The worked example's subnet reads back as the administrator sees it.
TEST_F(DHCPGetTest, ReadsTheExampleSubnet)
{
    writeSubnet(root, {"eth00"});
    expectQuietSuccess(get(getFor("eth0")), R"({
        "enable": true, "leasetime": 1440, "pdns": "192.168.1.1", "sdns": "", "domain": "lan",
        "subnetList": [{"activated": true, "startip": "192.168.1.100", "endip": "192.168.1.200",
                        "netmask": "255.255.255.0", "gateway": "192.168.1.1", "pxe": false}]})");
}

// A missing, ill-typed or empty "ifname" is a bad request, whatever the parameters hold.
TEST_F(DHCPGetTest, RefusesAMissingOrIllTypedIfname)
{
    Json::Value array(Json::arrayValue);
    array.append("eth0");
    Json::Value object(Json::objectValue);
    object["name"] = "eth0";
    const struct {
        const char* what;
        Json::Value params;
    } cases[] = {
        {"no member", Json::Value(Json::objectValue)},
        {"empty", getFor("")},
        {"number", getFor(5)},
        {"boolean", getFor(true)},
        {"null", getFor(Json::Value())},
        {"object", getFor(object)},
        {"array", getFor(array)},
        {"parameters no object", array},
        {"parameters null", Json::Value()},
    };
    for (const auto& k : cases) {
        SCOPED_TRACE(k.what);
        orva_test::clearLog();
        expectErrorReply(get(k.params), 4302, "no ifname parameter");
        EXPECT_EQ(orva_test::countUnitMessages(LOG_ERR, "dhcp_base", "no ifname parameter"), 1)
            << orva_test::logText();
    }
}

// An interface that the platform does not know is refused; so is any name that could
// leave the configuration directory or break a line, even one the platform lists.
TEST_F(DHCPGetTest, RefusesUnknownAndUnsafeNames)
{
    root.setInterfaces({{"eth0", 0}, {"a/b", 0}});
    // What a name with "/" would reach if it became part of a file name.
    root.write("/etc/dhcpd/dhcpd-a/b-a/b0.conf", "interface=a/b\n");
    const char* names[] = {"eth9", "ETH0", "eth", "a/b", "../../etc/passwd", "eth0\n", "eth0\r"};
    for (const char* name : names) {
        SCOPED_TRACE(name);
        orva_test::clearLog();
        expectErrorReply(get(getFor(name)), 4302, "ifname not exist");
        EXPECT_EQ(orva_test::countUnitMessages(LOG_ERR, "dhcp_base", "ifname not exist"), 1) << orva_test::logText();
    }
    orva_test::clearLog();
    expectErrorReply(get(getFor(std::string("eth0\0x", 6))), 4302, "ifname not exist");
}

// An interface without any subnet: the defaults, an empty list, the debug-priority message.
TEST_F(DHCPGetTest, InterfaceWithoutSubnets)
{
    const orva_test::ApiReply reply = get(getFor("eth0"));
    ASSERT_FALSE(reply.error) << reply.body.toStyledString();
    EXPECT_EQ(reply.body, orva_test::parseJson(R"({"enable": false, "leasetime": 600, "pdns": "", "sdns": "",
                                                   "domain": "", "subnetList": []})"))
        << reply.body.toStyledString();
    EXPECT_EQ(orva_test::countUnitMessages(LOG_DEBUG, "dhcp_base", "Cannot read Global setting on eth00 or pxe"), 1)
        << orva_test::logText();
    EXPECT_EQ(orva_test::capturedLog().size(), 1u) << orva_test::logText();
}

// With only a PXE subnet the interface-wide values come from it and it is listed last.
TEST_F(DHCPGetTest, OnlyAPxeSubnet)
{
    writeSubnet(root,
                {"pxe", "no", "10.0.0.10,10.0.0.20,255.255.255.0,7200", "10.0.0.1", "10.0.0.2,10.0.0.3", "boot"});
    expectQuietSuccess(get(getFor("eth0")), R"({
        "enable": false, "leasetime": 120, "pdns": "10.0.0.2", "sdns": "10.0.0.3", "domain": "boot",
        "subnetList": [{"activated": false, "startip": "10.0.0.10", "endip": "10.0.0.20",
                        "netmask": "255.255.255.0", "gateway": "10.0.0.1", "pxe": true}]})");
}

// Stored lease seconds are shown in minutes, truncated; none stored shows 600.
TEST_F(DHCPGetTest, LeaseTimeInMinutes)
{
    const struct {
        const char* range;
        int minutes;
    } cases[] = {
        {"192.168.1.100,192.168.1.200,255.255.255.0,86400", 1440},
        {"192.168.1.100,192.168.1.200,255.255.255.0,90", 1},
        {"192.168.1.100,192.168.1.200,255.255.255.0,59", 0},
        {"192.168.1.100,192.168.1.200,255.255.255.0", 0}, // no lease item: -1 seconds
        {"192.168.1.100,192.168.1.200,255.255.255.0,0", 600},
    };
    for (const auto& k : cases) {
        SCOPED_TRACE(k.range);
        Subnet s{"eth00"};
        s.range = k.range;
        writeSubnet(root, s);
        const orva_test::ApiReply reply = get(getFor("eth0"));
        ASSERT_FALSE(reply.error) << reply.body.toStyledString();
        EXPECT_EQ(reply.body["leasetime"], Json::Value(k.minutes));
    }
}

// The list holds the ordinary subnets in index order, one behind a gap included
// (it is served, and the log says where it stands), then the PXE subnet; a subnet
// that is off is listed too, and the interface is on when any of them is.
TEST_F(DHCPGetTest, ListsEverySubnetThenPxe)
{
    Subnet first{"eth00", "no"};
    first.domain = "";
    Subnet second{"eth01",           "no",   "192.168.2.100,192.168.2.200,255.255.255.0,600", "192.168.2.1",
                  "9.9.9.9,8.8.8.8", "other"};
    Subnet behindGap{"eth03", "yes", "192.168.3.100,192.168.3.200,255.255.255.0,600"};
    Subnet pxe{"pxe", "yes", "192.168.4.100,192.168.4.200,255.255.255.0,600", "192.168.4.1"};
    for (const Subnet& s : {first, second, behindGap, pxe})
        writeSubnet(root, s);

    orva_test::ApiReply reply = get(getFor("eth0"));
    ASSERT_FALSE(reply.error) << reply.body.toStyledString() << orva_test::logText();
    // Lease time, DNS servers and domain come from the first subnet only.
    EXPECT_EQ(reply.body["enable"], true);
    EXPECT_EQ(reply.body["leasetime"], 1440);
    EXPECT_EQ(reply.body["pdns"], "192.168.1.1");
    EXPECT_EQ(reply.body["sdns"], "");
    EXPECT_EQ(reply.body["domain"], "");
    const Json::Value& list = reply.body["subnetList"];
    ASSERT_EQ(list.size(), 4u) << list.toStyledString();
    EXPECT_EQ(list[0]["startip"], "192.168.1.100");
    EXPECT_EQ(list[0]["activated"], false);
    EXPECT_EQ(list[1]["startip"], "192.168.2.100");
    EXPECT_EQ(list[1]["gateway"], "192.168.2.1");
    EXPECT_EQ(list[1]["pxe"], false);
    EXPECT_EQ(list[2]["startip"], "192.168.3.100");
    EXPECT_EQ(list[2]["activated"], true);
    EXPECT_EQ(list[3]["startip"], "192.168.4.100");
    EXPECT_EQ(list[3]["activated"], true);
    EXPECT_EQ(list[3]["pxe"], true);
    for (const Json::Value& s : list)
        EXPECT_FALSE(s.isMember("leasetime") || s.isMember("pdns") || s.isMember("domain"));
    EXPECT_EQ(orva_test::countUnitMessages(LOG_WARNING, "dhcp_base", "Subnet eth03 of eth0 stands behind a gap"), 1)
        << orva_test::logText();

    // With the PXE subnet off, the one behind the gap still serves.
    writeSubnet(root, Subnet{"pxe", "no"});
    EXPECT_EQ(get(getFor("eth0")).body["enable"], true);
    writeSubnet(root, Subnet{"eth03", "no"});
    EXPECT_EQ(get(getFor("eth0")).body["enable"], false);
}

// A readable .conf that cannot be parsed fails the whole call, ordinary or PXE.
TEST_F(DHCPGetTest, UnparsableSubnetFailsTheCall)
{
    for (const char* broken : {"eth01", "pxe"}) {
        SCOPED_TRACE(broken);
        orva_test::clearLog();
        for (const char* tag : {"eth00", "eth01", "pxe"})
            writeSubnet(root, Subnet{tag});
        Subnet bad{broken};
        bad.gateway = "";
        writeSubnet(root, bad);
        expectErrorReply(get(getFor("eth0")), 4300, "Cannot get dhcp server config!");
        EXPECT_EQ(orva_test::countUnitMessages(LOG_ERR, "dhcp_base",
                                               "Cannot get dhcp server config on interface:eth0"),
                  1)
            << orva_test::logText();
        // The reader says why.
        EXPECT_TRUE(orva_test::logged(LOG_ERR, "net_get_dhcp_server_conf:")) << orva_test::logText();
    }
}

// The subnets of another interface are not listed.
TEST_F(DHCPGetTest, ReadsOnlyTheRequestedInterface)
{
    writeSubnet(root, {"eth00"});
    const orva_test::ApiReply reply = get(getFor("eth1"));
    ASSERT_FALSE(reply.error);
    EXPECT_EQ(reply.body["subnetList"].size(), 0u);
    EXPECT_EQ(reply.body["enable"], false);
}
