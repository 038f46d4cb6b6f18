// Switching an interface's server settings off and on again: the switch-off
// remembers what served, the switch-on brings it back, and the record says
// what it will bring back.
#include "api_reply.h"
#include "lease_actions_fixture.h"

#include "conf/switched_off.h"

namespace {

using namespace orva_test;

// Drives the DHCP settings API against a test root that holds eth0's ordinary subnet and a network
// boot pool, and checks which of them serve after each set. A set with "enable" false turns the
// subnets off and writes a record of those that served; a set with "enable" true turns the
// remembered ones on again and removes the record. Each test reads the outcome from the subnet
// info files and the record file, and some also from the SwitchedOff reply. Order matters: every
// request is built from a fresh get, so it carries the state the previous set left.
constexpr const char* kSettingsApi = "ORVA.Core.Network.DHCPServer";
// Exists only between a switch-off and the next set that switches on or leaves "enable" out. It
// holds one subnet line per remembered range, as start, end and netmask, then a pxe line.
constexpr const char* kRecord = "/etc/dhcpd/dhcpd-eth0.switched-off";
// The boot range .150 to .199 starts right after eth00's .100 to .149, so the two pools don't
// overlap.
constexpr const char* kPxeConf = "interface=eth0\n"
                                 "dhcp-range=set:pxe,10.213.0.150,10.213.0.199,255.255.255.0,5400\n"
                                 "dhcp-option=tag:pxe,option:router,10.213.0.1\n"
                                 "dhcp-option=tag:pxe,option:dns-server,10.213.0.1\n"
                                 "dhcp-boot=tag:pxe,pxelinux.0\n"
                                 "dhcp-vendorclass=set:pxe,PXEClient\n";

// eth0 with its subnet (fixture) and network boot on.
class SwitchOnTest : public ApplianceTest {
protected:
    SwitchOnTest()
    {
        // Both files are needed: the conf describes the pool, and the info file is what on() reads
        // to tell whether it serves.
        root.write(subnetConfFile("eth0", "pxe"), kPxeConf);
        root.write(subnetInfoFile("eth0", "pxe"), kEnabledInfo);
    }

    // The request a page sends after showing get's reply: every subnet as
    // listed, the switch as asked.
    ApiReply setAsShown(bool enable)
    {
        const ApiReply shown = callApi(kSettingsApi, 1, "get", parseJson(R"({"ifname": "eth0"})"));
        Json::Value request(Json::objectValue);
        request["ifname"] = "eth0";
        request["enable"] = enable;
        // These members have the same name in get's reply and in set's request. One that the reply
        // lacks is sent as null, since reading a missing member of a const Json::Value yields
        // null.
        for (const char* member : {"pdns", "sdns", "domain", "leasetime"})
            request[member] = shown.body[member];
        // The list changes its name on the way: get calls it "subnetList", set expects
        // "subnetData".
        request["subnetData"] = shown.body["subnetList"];
        return callApi(kSettingsApi, 1, "set", request);
    }

    // Compares the whole file, so any text other than kEnabledInfo counts as off.
    bool on(const std::string& tag) const { return root.read(subnetInfoFile("eth0", tag)) == kEnabledInfo; }
};

TEST_F(SwitchOnTest, OffThenOnServesWhatServedBefore)
{
    ApiReply reply = setAsShown(false);
    ASSERT_FALSE(reply.error) << reply.body.toStyledString() << logText();
    EXPECT_FALSE(on("eth00"));
    EXPECT_FALSE(on("pxe"));
    EXPECT_EQ(root.read(kRecord), "subnet=\"10.213.0.100,10.213.0.149,255.255.255.0\"\npxe=\"yes\"\n");
    reply = callApi("ORVA.Core.Network.DHCPServer.SwitchedOff", 1, "get", parseJson(R"({"ifname": "eth0"})"));
    EXPECT_EQ(reply.body, parseJson(R"({"switchedOff": true, "pxe": true, "subnets": [
        {"startip": "10.213.0.100", "endip": "10.213.0.149", "netmask": "255.255.255.0"}]})"));
    // The page shows both as off and sends them so; the switch brings them back.
    reply = setAsShown(true);
    ASSERT_FALSE(reply.error) << reply.body.toStyledString() << logText();
    EXPECT_TRUE(on("eth00"));
    EXPECT_TRUE(on("pxe"));
    EXPECT_FALSE(root.exists(kRecord));
    EXPECT_TRUE(callApi(kSettingsApi, 1, "get", parseJson(R"({"ifname": "eth0"})")).body["enable"].asBool());
    reply = callApi("ORVA.Core.Network.DHCPServer.SwitchedOff", 1, "get", parseJson(R"({"ifname": "eth0"})"));
    EXPECT_EQ(reply.body, parseJson(R"({"switchedOff": false, "pxe": false, "subnets": []})"));
}

// The second request already lists the subnets as off. A record rebuilt from that request alone
// would come out empty, and the later switch-on would bring nothing back.
TEST_F(SwitchOnTest, ASecondSwitchOffForgetsNothing)
{
    ASSERT_FALSE(setAsShown(false).error);
    ASSERT_FALSE(setAsShown(false).error) << logText();
    EXPECT_EQ(root.read(kRecord), "subnet=\"10.213.0.100,10.213.0.149,255.255.255.0\"\npxe=\"yes\"\n");
    ASSERT_FALSE(setAsShown(true).error);
    EXPECT_TRUE(on("eth00"));
    EXPECT_TRUE(on("pxe"));
}

TEST_F(SwitchOnTest, OnlyTheRememberedRangesComeBack)
{
    // Off with a second subnet that is to stay off and one that is to serve.
    ApiReply reply = callApi(kSettingsApi, 1, "set", parseJson(R"({"ifname": "eth0", "enable": false,
        "pdns": "10.213.0.1", "subnetData": [
        {"activated": false, "startip": "10.213.0.10", "endip": "10.213.0.19", "netmask": "255.255.255.0", "gateway": "10.213.0.1"},
        {"activated": true, "startip": "10.213.0.20", "endip": "10.213.0.29", "netmask": "255.255.255.0", "gateway": "10.213.0.1"}]})"));
    ASSERT_FALSE(reply.error) << reply.body.toStyledString();
    // The stored subnet that served is remembered too, though the list drops it.
    EXPECT_EQ(root.read(kRecord), "subnet=\"10.213.0.100,10.213.0.149,255.255.255.0\"\n"
                                  "subnet=\"10.213.0.20,10.213.0.29,255.255.255.0\"\npxe=\"yes\"\n");
    ASSERT_FALSE(setAsShown(true).error);
    // Ranges decide here, not tags. eth00 served at the start as .100 to .149, but the new list
    // gives that tag to .10 to .19, which was never remembered, so it stays off. eth01 is now .20
    // to .29, which the record names, so it serves.
    EXPECT_FALSE(on("eth00"));
    EXPECT_TRUE(on("eth01"));
    EXPECT_TRUE(on("pxe"));
}

// The entry sent is the very range the record remembers, yet it stays off: with no "enable"
// member, "activated": false is taken at its word.
TEST_F(SwitchOnTest, ASetWithoutTheSwitchEndsTheRecordAndFollowsItsEntries)
{
    ASSERT_FALSE(setAsShown(false).error);
    ApiReply reply = callApi(kSettingsApi, 1, "set", parseJson(R"({"ifname": "eth0", "pdns": "10.213.0.1",
        "subnetData": [{"activated": false, "startip": "10.213.0.100", "endip": "10.213.0.149",
                        "netmask": "255.255.255.0", "gateway": "10.213.0.1"}]})"));
    ASSERT_FALSE(reply.error) << reply.body.toStyledString();
    EXPECT_FALSE(on("eth00"));
    EXPECT_FALSE(on("pxe"));
    EXPECT_FALSE(root.exists(kRecord));
}

TEST_F(SwitchOnTest, WithoutARecordTheSwitchOnFollowsTheEntries)
{
    // Turned off by hand rather than through the API, so no record exists and the switch-on has
    // only the listed entry to go by.
    root.write(subnetInfoFile("eth0", "eth00"), "enable=\"no\"\n");
    ASSERT_FALSE(setAsShown(true).error);
    EXPECT_FALSE(on("eth00"));
    EXPECT_FALSE(root.exists(kRecord));
}

TEST_F(SwitchOnTest, TheRecordRowRefusesAnUnknownInterface)
{
    // An unknown interface and a missing parameter share code 4302; only the description tells
    // them apart.
    expectErrorReply(callApi("ORVA.Core.Network.DHCPServer.SwitchedOff", 1, "get",
                             parseJson(R"({"ifname": "eth7"})")),
                     4302, "ifname not exist");
    expectErrorReply(callApi("ORVA.Core.Network.DHCPServer.SwitchedOff", 1, "get"), 4302, "no ifname parameter");
}

} // namespace
