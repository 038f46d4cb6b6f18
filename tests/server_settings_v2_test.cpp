// "ORVA.Core.Network.DHCPServer" version 2 beside version 1: one setting
// table drives both, version 2 adds the members since version 1 and their
// own pair server-<if>.conf/.info, version 1 keeps its files and replies and
// leaves that pair as it is.
#include "api_reply.h"
#include "dir_snapshot.h"
#include "dnsmasq_check.h"
#include "module_test.h"

#include <map>
#include <vector>
#include <string>

namespace {

using orva_test::callApi;
using orva_test::parseJson;

constexpr const char* kApi = "ORVA.Core.Network.DHCPServer";
constexpr const char* kServerConf = "/etc/dhcpd/server-eth0.conf";
constexpr const char* kServerInfo = "/etc/dhcpd/server-eth0.info";

Json::Value request(const std::string& extra = "")
{
    return parseJson(R"({"ifname": "eth0", "enable": true, "leasetime": 90, "pdns": "10.213.0.1", "sdns": "",
        "domain": "lan", "subnetData": [{"activated": true, "pxe": false, "startip": "10.213.0.100",
        "endip": "10.213.0.149", "netmask": "255.255.255.0", "gateway": "10.213.0.1"}])" +
                     extra + "}");
}

class ServerSettingsV2Test : public orva_test::ModuleTest {
protected:
    ServerSettingsV2Test()
    {
        root.setInterfaces({{"eth0", 0}, {"eth1", 0}});
        root.installRecordingNetworkScript();
    }

    orva_test::DirSnapshot dhcpdFiles() const { return orva_test::snapshot(root.path("/etc/dhcpd")); }

    orva_test::ApiReply call(int version, const char* method, const Json::Value& params)
    {
        orva_test::ApiReply reply = callApi(kApi, version, method, params);
        EXPECT_TRUE(reply.reached);
        return reply;
    }
};

} // namespace

// The same request through either version stores the same subnet files, and
// either get reads version 1's members back alike.
TEST_F(ServerSettingsV2Test, BothVersionsStoreAndReadTheSameSubnets)
{
    ASSERT_FALSE(call(1, "set", request()).error);
    const auto byV1 = dhcpdFiles();
    const Json::Value getV1 = call(1, "get", parseJson(R"({"ifname": "eth0"})")).body;
    ASSERT_FALSE(call(2, "set", request()).error);
    EXPECT_EQ(orva_test::snapshotDiff(byV1, dhcpdFiles()), "");
    const Json::Value getV2 = call(2, "get", parseJson(R"({"ifname": "eth0"})")).body;
    for (const std::string& member : getV1.getMemberNames())
        EXPECT_EQ(getV2[member], getV1[member]) << member;
    EXPECT_EQ(getV1["leasetime"], 90);
    EXPECT_EQ(getV1["pdns"], "10.213.0.1");
}

// A version 1 set leaves the pair of the later members as it is stored; a
// version 2 set whose later members all take their defaults removes it.
TEST_F(ServerSettingsV2Test, OnlyVersionTwoRewritesTheServerPair)
{
    root.write(kServerConf, "# kept\n");
    root.write(kServerInfo, "enable=\"yes\"\n");
    ASSERT_FALSE(call(1, "set", request()).error);
    EXPECT_EQ(root.read(kServerConf), "# kept\n");
    EXPECT_TRUE(root.exists(kServerInfo));
    ASSERT_FALSE(call(2, "set", request()).error);
    EXPECT_FALSE(root.exists(kServerConf));
    EXPECT_FALSE(root.exists(kServerInfo));
}

// describe lists version 1's members first, without "since", each with what
// the page needs to draw its field.
TEST_F(ServerSettingsV2Test, DescribeDeclaresVersionOnesMembers)
{
    const Json::Value settings = call(2, "describe", Json::Value(Json::objectValue)).body["settings"];
    ASSERT_TRUE(settings.isArray());
    const std::map<std::string, std::string> v1 = {{"enable", "boolean"},
                                                   {"pdns", "string"},
                                                   {"sdns", "string"},
                                                   {"leasetime", "integer"},
                                                   {"domain", "string"}};
    std::map<std::string, std::string> found;
    for (const Json::Value& d : settings) {
        EXPECT_FALSE(d["label"].asString().empty()) << d;
        EXPECT_FALSE(d["help"].asString().empty()) << d;
        if (!d.isMember("since"))
            found[d["name"].asString()] = d["type"].asString();
    }
    EXPECT_EQ(found, v1);
}

// The dry runs of both versions name every faulty interface-wide member at
// once, each with its own path and version 1's words, then what the set
// refuses of the rest.
TEST_F(ServerSettingsV2Test, DryRunsNameEverySharedMember)
{
    Json::Value bad = request();
    bad["pdns"] = 5;
    bad["leasetime"] = -1;
    bad["domain"] = "a\nb";
    bad["sdns"] = "10.0.0.300";
    bad["ifname"] = "eth9";
    const std::map<std::string, std::string> expected = {{"pdns", "pdns is not a string"},
                                                         {"leasetime", "leasetime must be 0 to 35791394 minutes"},
                                                         {"domain", "domain holds a line break or NUL"},
                                                         {"sdns", "sdns is not an IPv4 address"},
                                                         {"ifname", "ifname not exist"}};
    for (const int version : {1, 2}) {
        SCOPED_TRACE(version);
        const Json::Value body = call(version, "check", bad).body;
        EXPECT_FALSE(body["valid"].asBool());
        std::map<std::string, std::string> found;
        for (const Json::Value& p : body["problems"])
            found[p["path"].asString()] = p["desc"].asString();
        EXPECT_EQ(found, expected) << body;
        EXPECT_EQ(body["problems"].size(), expected.size()) << body;
    }
    EXPECT_FALSE(root.exists(kServerConf));
}

// "Serve only reserved clients": its line in the interface's own pair, which
// dnsmasq takes beside the subnet; read back by version 2 only; kept by a
// version 1 set; gone with a version 2 set that leaves it off; its revision
// part moves with it.
TEST_F(ServerSettingsV2Test, DenyUnknownIsStoredReadBackAndKept)
{
    ORVA_SKIP_WITHOUT_DNSMASQ();
    const Json::Value eth0 = parseJson(R"({"ifname": "eth0"})");
    const Json::Value revisionBefore = callApi(kApi + std::string(".Revision"), 1, "get", eth0).body["settings"];
    ASSERT_FALSE(call(2, "set", request(R"(, "denyUnknown": true)")).error);
    EXPECT_EQ(root.read(kServerConf),
              "# The server settings of eth0 beyond its subnets' own.\ndhcp-ignore=tag:!known,tag:eth0\n");
    EXPECT_EQ(root.read(kServerInfo), "enable=\"yes\"\n");
    EXPECT_EQ(orva_test::dnsmasqRefusal(orva_test::dhcpdFragments(root)), "");
    EXPECT_EQ(call(2, "get", eth0).body["denyUnknown"], true);
    EXPECT_FALSE(call(1, "get", eth0).body.isMember("denyUnknown"));
    EXPECT_NE(callApi(kApi + std::string(".Revision"), 1, "get", eth0).body["settings"], revisionBefore);

    ASSERT_FALSE(call(1, "set", request()).error);
    EXPECT_EQ(call(2, "get", eth0).body["denyUnknown"], true);
    ASSERT_FALSE(call(2, "set", request(R"(, "denyUnknown": false)")).error);
    EXPECT_FALSE(root.exists(kServerConf));
    EXPECT_EQ(call(2, "get", eth0).body["denyUnknown"], false);
}

// A value that is no boolean is refused by the set, with nothing written,
// and named at its member by the dry run; version 1 passes it over.
TEST_F(ServerSettingsV2Test, DenyUnknownOfAnotherTypeIsRefusedAtItsMember)
{
    const Json::Value bad = request(R"(, "denyUnknown": "yes")");
    const orva_test::ApiReply refused = call(2, "set", bad);
    EXPECT_EQ(refused.code, 4302);
    EXPECT_EQ(refused.body["desc"], "denyUnknown is not a boolean");
    EXPECT_FALSE(root.exists(kServerConf));
    EXPECT_FALSE(root.exists("/etc/dhcpd/dhcpd-eth0-eth00.conf"));
    std::vector<std::string> errors;
    const Json::Value checked = call(2, "check", bad).body;
    for (const Json::Value& p : checked["problems"])
        if (p["severity"].asString() == "error")
            errors.push_back(p["path"].asString() + ": " + p["desc"].asString());
    EXPECT_EQ(errors, std::vector<std::string>{"denyUnknown: denyUnknown is not a boolean"});
    EXPECT_FALSE(call(1, "set", bad).error);
    EXPECT_FALSE(root.exists(kServerConf));
}

// With only reserved clients served, the dry run warns at the member while
// no reservation lies in a subnet that the request switches on.
TEST_F(ServerSettingsV2Test, DenyUnknownWarnsWithoutAServedReservation)
{
    const struct {
        int line;
        const char* hosts;
        bool activated;
        bool warned;
    } cases[] = {
        {__LINE__, "", true, true},
        {__LINE__, "dhcp-host=02:13:00:00:00:30,,10.9.0.22,86400\n", true, true},
        {__LINE__, "dhcp-host=02:13:00:00:00:30,,10.213.0.22,86400\n", false, true},
        {__LINE__, "dhcp-host=02:13:00:00:00:30,,10.213.0.22,86400\n", true, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.line);
        root.write("/etc/dhcpd/dhcpdStatic.ori", c.hosts);
        Json::Value params = request(R"(, "denyUnknown": true)");
        params["subnetData"][0]["activated"] = c.activated;
        const Json::Value checked = call(2, "check", params).body;
        std::vector<std::string> warnings;
        for (const Json::Value& p : checked["problems"])
            if (p["path"].asString() == "denyUnknown")
                warnings.push_back(p["severity"].asString() + " " + p["code"].asString());
        EXPECT_EQ(warnings,
                  c.warned ? std::vector<std::string>{"warning setting-warning"} : std::vector<std::string>{})
            << checked;
        EXPECT_TRUE(checked["valid"].asBool()) << checked;
    }
}

// After a switch-off the page sends the subnets as off; "enable" true turns
// on again those that served, so the dry run finds the reservation served
// there and does not warn.
TEST_F(ServerSettingsV2Test, DenyUnknownCountsTheSubnetsThatSwitchingOnBringsBack)
{
    root.write("/etc/dhcpd/dhcpdStatic.ori", "dhcp-host=02:13:00:00:00:30,,10.213.0.22,86400\n");
    ASSERT_FALSE(call(2, "set", request(R"(, "denyUnknown": true)")).error);
    Json::Value off = request(R"(, "denyUnknown": true)");
    off["enable"] = false;
    ASSERT_FALSE(call(2, "set", off).error);
    Json::Value on = request(R"(, "denyUnknown": true)");
    on["subnetData"][0]["activated"] = false;
    const Json::Value checked = call(2, "check", on).body;
    for (const Json::Value& p : checked["problems"])
        EXPECT_NE(p["path"].asString(), "denyUnknown") << checked;
    EXPECT_TRUE(checked["valid"].asBool()) << checked;
}

// A version 2 set that switches the interface off stores the later members
// with the subnets it writes after the switch-off pass.
TEST_F(ServerSettingsV2Test, SwitchingOffKeepsTheLaterMembers)
{
    ASSERT_FALSE(call(2, "set", request(R"(, "denyUnknown": true)")).error);
    Json::Value off = request(R"(, "denyUnknown": true)");
    off["enable"] = false;
    ASSERT_FALSE(call(2, "set", off).error);
    const Json::Value got = call(2, "get", parseJson(R"({"ifname": "eth0"})")).body;
    EXPECT_EQ(got["enable"], false);
    EXPECT_EQ(got["denyUnknown"], true);
    EXPECT_TRUE(root.exists(kServerConf));
}
