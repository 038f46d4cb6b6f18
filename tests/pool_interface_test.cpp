// The pool list's figures and the interface list, on a file-only root.
#include "api_reply.h"
#include "lease_actions_fixture.h"

#include "lease/pool_health.h"

namespace {

using namespace orva_test;

// Plants dnsmasq fragments, static assignments and lease log lines below the fixture's root, calls
// the Pool and Interface APIs, and compares the replies with figures worked out from those files.
// The fixture already holds a first DHCP subnet on eth0, which the tests extend or remove before
// the call. One plain test hands ranges and leases straight to poolHealth, without files.
class PoolListTest : public ApplianceTest {};

TEST_F(PoolListTest, CountsLeasedReservedAndFreeOncePerAddress)
{
    root.write(subnetConfFile("eth0", DHCPD_PXE_TAG),
               subnetConfText("eth0", "pxe", "10.213.0.150,10.213.0.159,255.255.255.0,600", "10.213.0.1",
                              "10.213.0.1") +
                   "dhcp-boot=tag:pxe,pxelinux.0\n");
    root.write(subnetInfoFile("eth0", DHCPD_PXE_TAG), kDisabledInfo);
    // Reserved inside the range: .137 (also leased, counted once) and .140;
    // .20 lies outside it. An ended lease holds no address.
    root.write(kStatic, "dhcp-host=02:13:00:00:00:10,,10.213.0.137,86400\n"
                        "dhcp-host=02:13:00:00:00:20,,10.213.0.140,86400\n"
                        "dhcp-host=02:13:00:00:00:21,,10.213.0.20,86400\n");
    root.write(kLog, root.read(kLog) + at(-30) + " 02:13:00:00:00:12 10.213.0.139 * eth0\n");
    const ApiReply reply = callApi("ORVA.Core.Network.DHCPServer.Pool", 1, "list");
    ASSERT_FALSE(reply.error) << reply.body.toStyledString();
    const Json::Value& pools = reply.body["poolList"];
    ASSERT_EQ(pools.size(), 2u);
    EXPECT_EQ(pools[0]["subnet"], "10.213.0.0/24");
    EXPECT_EQ(pools[0]["kind"], "dhcp");
    EXPECT_EQ(pools[0]["size"].asInt(), 50);
    // leased + reserved + free = size: the reserved .137 that its client
    // holds counts as reserved only.
    EXPECT_EQ(pools[0]["leased"].asInt(), 1);
    EXPECT_EQ(pools[0]["reserved"].asInt(), 2);
    EXPECT_EQ(pools[0]["free"].asInt(), 47);
    EXPECT_DOUBLE_EQ(pools[0]["percentUsed"].asDouble(), 6.0);
    EXPECT_TRUE(pools[0]["served"].asBool());
    EXPECT_EQ(pools[1]["kind"], "pxe");
    EXPECT_FALSE(pools[1]["enabled"].asBool());
    EXPECT_FALSE(pools[1]["served"].asBool());
    EXPECT_EQ(pools[1]["size"].asInt(), 10);
    EXPECT_EQ(pools[1]["free"].asInt(), 10);
    // .1 is the appliance's address and the gateway: .2 is the first that
    // no one holds, outside both ranges.
    EXPECT_EQ(pools[0]["suggestedIp"], "10.213.0.2");
    // A DNS server that the subnet names is a host of its own.
    root.write(subnetConfFile("eth0", "eth00"),
               subnetConfText("eth0", "eth00", "10.213.0.100,10.213.0.149,255.255.255.0,5400", "10.213.0.1",
                              "10.213.0.1,10.213.0.2"));
    EXPECT_EQ(callApi("ORVA.Core.Network.DHCPServer.Pool", 1, "list").body["poolList"][0]["suggestedIp"],
              "10.213.0.3");
}

TEST_F(PoolListTest, APoolIsServedOnlyWhileTheServiceIsOn)
{
    root.write("/etc/dhcpd/dhcpd.info", kDisabledInfo);
    ApiReply reply = callApi("ORVA.Core.Network.DHCPServer.Pool", 1, "list");
    ASSERT_EQ(reply.body["poolList"].size(), 1u);
    EXPECT_TRUE(reply.body["poolList"][0]["enabled"].asBool());
    EXPECT_FALSE(reply.body["poolList"][0]["served"].asBool());
    root.write("/etc/dhcpd/dhcpd.info", kEnabledInfo);
    root.write(subnetInfoFile("eth0", "eth00"), kDisabledInfo);
    reply = callApi("ORVA.Core.Network.DHCPServer.Pool", 1, "list");
    EXPECT_FALSE(reply.body["poolList"][0]["served"].asBool());
}

// The suggestion skips ranges, taken addresses, and the network and
// broadcast addresses; a subnet that the ranges fill has none.
TEST(PoolHealth, SuggestsTheFirstAddressNoOneHolds)
{
    orva::ConfiguredRange range;
    range.ifname = "eth0";
    range.mask = 0xfffffff8; // 8 addresses: 0 network, 7 broadcast
    range.range = {3, 4};
    orva::ConfiguredRange other = range;
    other.range = {5, 5};
    EXPECT_EQ(orva::suggestedReservation(range, {{range, other}, {1, 2}}), "0.0.0.6");
    EXPECT_EQ(orva::suggestedReservation(range, {{range, other}, {1, 2, 6}}), "");
    EXPECT_EQ(orva::suggestedReservation(range, {{range}, {}}), "0.0.0.1");
}

TEST_F(PoolListTest, NamesOneInterfaceOrRefuses)
{
    // A known interface without a pool gives an empty list, not an error; an unknown name is
    // refused.
    ApiReply reply = callApi("ORVA.Core.Network.DHCPServer.Pool", 1, "list", parseJson(R"({"ifname": "eth1"})"));
    ASSERT_FALSE(reply.error);
    EXPECT_EQ(reply.body["poolList"].size(), 0u);
    expectErrorReply(callApi("ORVA.Core.Network.DHCPServer.Pool", 1, "list", parseJson(R"({"ifname": "eth7"})")),
                     4302, "ifname not exist");
    expectErrorReply(callApi("ORVA.Core.Network.DHCPServer.Pool", 1, "list", parseJson(R"({"ifname": 7})")), 4302,
                     "ifname is not a string");
}

TEST(PoolHealth, AFullRangeHasNoneFree)
{
    orva::ConfiguredRange range;
    range.ifname = "eth0";
    // Both bounds belong to the range, so 10 to 11 is two addresses, and two leases fill it.
    range.range = {10, 11};
    orva::LeaseRecord a;
    a.ifname = "eth0";
    a.ipv4 = true;
    a.address = 10;
    orva::LeaseRecord b = a;
    b.address = 11;
    // A plain comparison with the current time would take 0 as long past and free the address, so
    // zero needs its own case.
    b.expiry = 0; // infinite
    const std::vector<orva::PoolFigures> f = orva::poolHealth({range}, {a, b}, {}, 1000);
    ASSERT_EQ(f.size(), 1u);
    EXPECT_EQ(f[0].free, 0u);
    EXPECT_DOUBLE_EQ(f[0].percentUsed, 100.0);
}

class InterfaceListTest : public ApplianceTest {};

TEST_F(InterfaceListTest, ListsTypesAddressesAndWhatIsSwitchedOn)
{
    root.write("/etc/orva/interfaces", "eth0 0 10.213.0.1/24 fd00::1/64\nwlan0 2 10.5.0.1/24\nlo 5\n");
    root.write(subnetConfFile("eth0", DHCPD_PXE_TAG),
               subnetConfText("eth0", "pxe", "10.213.0.150,10.213.0.159,255.255.255.0,600", "10.213.0.1",
                              "10.213.0.1"));
    root.write(subnetInfoFile("eth0", DHCPD_PXE_TAG), kEnabledInfo);
    const ApiReply reply = callApi("ORVA.Core.Network.DHCPServer.Interface", 1, "list");
    ASSERT_FALSE(reply.error);
    const Json::Value expected = parseJson(R"({"interfaceList": [
        {"ifname": "eth0", "type": 0, "typeName": "ethernet", "addresses": ["10.213.0.1/24", "fd00::1/64"],
         "dhcp": true, "pxe": true, "pxeCapable": true},
        {"ifname": "wlan0", "type": 2, "typeName": "wireless", "addresses": ["10.5.0.1/24"],
         "dhcp": false, "pxe": false, "pxeCapable": false}]})");
    ASSERT_EQ(reply.body["interfaceList"].size(), 3u);
    EXPECT_EQ(reply.body["interfaceList"][0], expected["interfaceList"][0]);
    EXPECT_EQ(reply.body["interfaceList"][1], expected["interfaceList"][1]);
    // A line that names no address: those the system's interface holds now.
    const Json::Value& lo = reply.body["interfaceList"][2];
    EXPECT_EQ(lo["typeName"], "other");
    EXPECT_EQ(lo["addresses"][0], "127.0.0.1/8") << lo.toStyledString();
}

// A subnet behind a gap in the indexes is served all the same: the list
// says DHCP is on, as it is; a .info saying "yes" without its .conf serves
// nothing.
TEST_F(InterfaceListTest, DhcpIsOnForASubnetBehindAGap)
{
    root.write("/etc/orva/interfaces", "eth0 0 10.213.0.1/24\neth1 0 10.9.0.1/24\neth2 0 10.8.0.1/24\n");
    root.remove(subnetConfFile("eth0", "eth00"));
    root.remove(subnetInfoFile("eth0", "eth00"));
    // The tag is the interface name with the index appended: eth12 is index 2 of eth1, while 0 and
    // 1 do not exist. A search that stopped at the first absent index would report dhcp false.
    root.write(subnetConfFile("eth1", "eth12"),
               subnetConfText("eth1", "eth12", "10.9.0.100,10.9.0.149,255.255.255.0,600", "10.9.0.1", "10.9.0.1"));
    root.write(subnetInfoFile("eth1", "eth12"), kEnabledInfo);
    root.write(subnetInfoFile("eth2", "eth20"), kEnabledInfo);
    const ApiReply reply = callApi("ORVA.Core.Network.DHCPServer.Interface", 1, "list");
    ASSERT_FALSE(reply.error);
    const Json::Value& list = reply.body["interfaceList"];
    ASSERT_EQ(list.size(), 3u);
    EXPECT_EQ(list[0]["dhcp"], false);
    EXPECT_EQ(list[1]["dhcp"], true);
    EXPECT_EQ(list[2]["dhcp"], false);
}

} // namespace
