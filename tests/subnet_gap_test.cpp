// A subnet behind a gap in the index numbers (eth00 and eth02, no eth01):
// dnsmasq serves it, so every reader of the subnets sees it, as the subnet
// set does: the settings get, the pool list, the lease list's lease time and
// the dry runs.
#include "api_reply.h"
#include "lease_actions_fixture.h"

namespace {

using namespace orva_test;

class SubnetGapTest : public ApplianceTest {
protected:
    SubnetGapTest()
    {
        root.write(subnetConfFile("eth0", "eth02"),
                   subnetConfText("eth0", "eth02", "10.213.0.200,10.213.0.209,255.255.255.0,7200", "10.213.0.1",
                                  "10.213.0.1"));
        root.write(subnetInfoFile("eth0", "eth02"), kEnabledInfo);
        root.write(kLog, root.read(kLog) + at(3600) + " 02:13:00:00:00:40 10.213.0.205 tv eth0\n");
    }
};

TEST_F(SubnetGapTest, EveryReaderSeesTheSubnetBehindTheGap)
{
    ApiReply reply = callApi("ORVA.Core.Network.DHCPServer", 1, "get", parseJson(R"({"ifname": "eth0"})"));
    ASSERT_EQ(reply.body["subnetList"].size(), 2u);
    EXPECT_EQ(reply.body["subnetList"][1]["startip"], "10.213.0.200");

    reply = callApi("ORVA.Core.Network.DHCPServer.Pool", 1, "list", parseJson(R"({"ifname": "eth0"})"));
    ASSERT_EQ(reply.body["poolList"].size(), 2u) << reply.body.toStyledString();
    const Json::Value& behind = reply.body["poolList"][1];
    EXPECT_EQ(behind["index"].asInt(), 2);
    EXPECT_EQ(behind["startip"], "10.213.0.200");
    EXPECT_EQ(behind["leased"].asInt(), 1);
    EXPECT_EQ(behind["leased"].asInt() + behind["reserved"].asInt() + behind["free"].asInt(), behind["size"].asInt());
    EXPECT_TRUE(behind["served"].asBool());

    reply = callApi("ORVA.Core.Network.DHCPServer.Lease", 1, "list", parseJson(R"({"search": "10.213.0.205"})"));
    ASSERT_EQ(reply.body["leaseList"].size(), 1u);
    EXPECT_EQ(reply.body["leaseList"][0]["leasetime"].asInt(), 7200);

    reply = callApi("ORVA.Core.Network.DHCPServer.PXE", 1, "check", parseJson(R"({"ifname": "eth0", "enable": true,
        "startip": "10.213.0.195", "endip": "10.213.0.199", "netmask": "255.255.255.0", "gateway": "10.213.0.1",
        "dns": "10.213.0.1"})"));
    EXPECT_EQ(reply.body["problems"].size(), 0u) << reply.body.toStyledString();
    reply = callApi("ORVA.Core.Network.DHCPServer.PXE", 1, "check", parseJson(R"({"ifname": "eth0", "enable": true,
        "startip": "10.213.0.205", "endip": "10.213.0.215", "netmask": "255.255.255.0", "gateway": "10.213.0.1",
        "dns": "10.213.0.1"})"));
    ASSERT_EQ(reply.body["problems"].size(), 1u) << reply.body.toStyledString();
    EXPECT_EQ(reply.body["problems"][0]["desc"],
              "the range 10.213.0.205-10.213.0.215 overlaps subnet 2 of eth0 (10.213.0.200-10.213.0.209)");

    reply = callApi("ORVA.Core.Network.DHCPServer.Reservation", 1, "check",
                    parseJson(R"({"reservationData": [{"mac": "02:13:00:00:00:41", "ip": "10.213.0.201"}]})"));
    ASSERT_EQ(reply.body["problems"].size(), 1u) << reply.body.toStyledString();
    EXPECT_EQ(reply.body["problems"][0]["code"], "reserved-in-range");
}

// With no subnet 0, the interface-wide values are those of the first subnet
// behind the gap, for the settings get and for the PXE subnet alike.
TEST_F(SubnetGapTest, TheFirstSubnetBehindAGapGivesTheInterfaceWideValues)
{
    root.remove(subnetConfFile("eth0", "eth00"));
    root.remove(subnetInfoFile("eth0", "eth00"));
    ApiReply reply = callApi("ORVA.Core.Network.DHCPServer", 1, "get", parseJson(R"({"ifname": "eth0"})"));
    EXPECT_EQ(reply.body["leasetime"].asInt(), 120);
    EXPECT_EQ(reply.body["pdns"], "10.213.0.1");
    reply = callApi("ORVA.Core.Network.DHCPServer.PXE", 1, "set", parseJson(R"({"ifname": "eth0", "enable": true,
        "startip": "10.213.0.150", "endip": "10.213.0.159", "netmask": "255.255.255.0", "gateway": "10.213.0.1",
        "dns": "10.213.0.1", "bootloader": "pxelinux.0"})"));
    ASSERT_FALSE(reply.error) << reply.body.toStyledString() << logText();
    EXPECT_NE(root.read(subnetConfFile("eth0", "pxe")).find("10.213.0.150,10.213.0.159,255.255.255.0,7200"),
              std::string::npos)
        << root.read(subnetConfFile("eth0", "pxe"));
}

} // namespace
