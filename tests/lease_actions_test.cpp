// The lease list, release and reserve calls on a file-only root: what they
// reply, what they leave in the lease log and the reservation file, and what
// they refuse.
#include "api_reply.h"
#include "lease_actions_fixture.h"

#include "lease/lease_list.h"

#include <sys/stat.h>

namespace {

using namespace orva_test;

// Calls the lease list, release and reserve methods and checks the reply together with the files
// behind it. A test first writes the state it needs: the lease log, dnsmasq's own lease file, the
// reservation file and, for failures, the platform's interface list. It then makes the call and
// reads the files back. Release and reserve have much in common, so several tests run both over
// the same cases, and a refused or failed call must leave log and reservations as they were.
constexpr const char* kLeaseApi = "ORVA.Core.Network.DHCPServer.Lease";

Json::Value params(const std::string& text)
{
    return parseJson(text);
}

// The host lines of the reservation file (the lease-log update creates it
// empty).
std::string hostLines(const TestRoot& root)
{
    // A missing file counts as empty, so a test can ask for "no reservation" without caring
    // whether the file has been created.
    return root.exists(kStatic) ? root.read(kStatic) : std::string();
}

// Keeps the order of the reply, so that comparing the result checks sorting and paging as well as
// the selection.
std::vector<std::string> listedIps(const ApiReply& reply)
{
    std::vector<std::string> ips;
    for (const Json::Value& e : reply.body["leaseList"])
        ips.push_back(e["ip"].asString());
    return ips;
}

class LeaseListTest : public ApplianceTest {};

TEST_F(LeaseListTest, ShowsEachLeaseWithItsTimesAndReservation)
{
    root.write(kStatic, std::string("dhcp-host=") + kMacB + ",pc,10.213.0.50,86400\n");
    const ApiReply reply = callApi(kLeaseApi, 1, "list");
    ASSERT_FALSE(reply.error) << reply.body.toStyledString();
    EXPECT_EQ(reply.body["total"].asInt(), 2);
    // The entries can be taken by index because the list comes in address order when no sort is
    // asked for.
    const Json::Value& a = reply.body["leaseList"][0];
    EXPECT_EQ(a["ip"], kLeaseA);
    EXPECT_EQ(a["client"], kMacA);
    EXPECT_EQ(a["clientType"], "mac");
    EXPECT_EQ(a["hostname"], "laptop");
    EXPECT_EQ(a["leasetime"], 5400);
    EXPECT_EQ(a["state"], "active");
    // The end time was written a moment before the call, so the remaining time may have dropped a
    // little below 3600; five seconds of slack cover that.
    EXPECT_NEAR(a["remaining"].asDouble(), 3600, 5);
    // Exact, unlike the check above: both sides rest on the same "now" that the reply carries.
    EXPECT_EQ(a["expires"].asInt64() - reply.body["now"].asInt64(), a["remaining"].asInt64());
    EXPECT_FALSE(a["reserved"].asBool());
    // The second client holds a reservation elsewhere: its old dynamic lease
    // is still listed, with the address it will get.
    const Json::Value& b = reply.body["leaseList"][1];
    // The host name is the lease's own. The reservation's name "pc" does not fill the gap.
    EXPECT_EQ(b["hostname"], "");
    EXPECT_TRUE(b["reserved"].asBool());
    EXPECT_EQ(b["reservedIp"], "10.213.0.50");
}

// A lease at its reserved address runs for the lease time of its host line,
// which the reservation may have of its own.
TEST_F(LeaseListTest, AReservedLeaseShowsItsHostLinesLeaseTime)
{
    root.write(kStatic, std::string("dhcp-host=") + kMacA + ",laptop," + kLeaseA + ",7200\n");
    const ApiReply reply = callApi(kLeaseApi, 1, "list");
    ASSERT_FALSE(reply.error) << reply.body.toStyledString();
    EXPECT_TRUE(reply.body["leaseList"][0]["reserved"].asBool());
    EXPECT_EQ(reply.body["leaseList"][0]["leasetime"], 7200);
    EXPECT_EQ(reply.body["leaseList"][1]["leasetime"], 5400);
}

TEST_F(LeaseListTest, AnEndedLeaseInItsGraceHourIsExpired)
{
    // Ended 60 seconds ago, well within the hour for which an ended lease is still listed. The
    // remaining time is then 0 and not -60.
    root.write(kLog, at(-60) + " " + kMacA + " " + kLeaseA + " laptop eth0\n");
    const ApiReply reply = callApi(kLeaseApi, 1, "list");
    ASSERT_EQ(reply.body["leaseList"].size(), 1u);
    EXPECT_EQ(reply.body["leaseList"][0]["state"], "expired");
    EXPECT_EQ(reply.body["leaseList"][0]["remaining"], 0);
}

TEST_F(LeaseListTest, FiltersSortsAndPages)
{
    std::string log;
    // Lease i ends in 100 * i seconds, odd numbers on eth0 and even ones on eth1. The last MAC
    // byte is written in decimal digits, so lease 10 ends in ":10" and no address holds "0a".
    for (int i = 1; i <= 12; ++i)
        log += at(100 * i) + " 02:13:00:00:01:" + (i < 10 ? "0" : "") + std::to_string(i) + " 10.213.0." +
               std::to_string(i) + " host" + std::to_string(i) + (i % 2 ? " eth0\n" : " eth1\n");
    root.write(kLog, log);
    // Numeric address order: .2 before .10.
    ApiReply reply = callApi(kLeaseApi, 1, "list", params(R"({"ifname": "eth1", "limit": 3})"));
    // The total counts every lease that passes the filter, six on eth1, and not the three on this
    // page.
    EXPECT_EQ(reply.body["total"].asInt(), 6);
    EXPECT_EQ(listedIps(reply), (std::vector<std::string>{"10.213.0.2", "10.213.0.4", "10.213.0.6"}));
    reply = callApi(kLeaseApi, 1, "list", params(R"({"ifname": "eth1", "limit": 3, "offset": 3})"));
    // Continues where the first page stopped. Sorted as text, .10 and .12 would have come before
    // .2.
    EXPECT_EQ(listedIps(reply), (std::vector<std::string>{"10.213.0.8", "10.213.0.10", "10.213.0.12"}));
    reply = callApi(kLeaseApi, 1, "list", params(R"({"sort": "remaining", "order": "desc", "limit": 2})"));
    // The longest remaining times come first: 1200 seconds for lease 12, then 1100 for lease 11.
    EXPECT_EQ(listedIps(reply), (std::vector<std::string>{"10.213.0.12", "10.213.0.11"}));
    // Search: any letter case, in the host name, the client or the address.
    reply = callApi(kLeaseApi, 1, "list", params(R"({"search": "HOST1"})"));
    // The search matches part of a text, so "HOST1" finds host1 and also host10 to host12.
    EXPECT_EQ(listedIps(reply),
              (std::vector<std::string>{"10.213.0.1", "10.213.0.10", "10.213.0.11", "10.213.0.12"}));
    reply = callApi(kLeaseApi, 1, "list", params(R"({"search": "01:0a"})"));
    EXPECT_EQ(reply.body["total"].asInt(), 0);
    reply = callApi(kLeaseApi, 1, "list", params(R"({"offset": 50})"));
    // An offset past the end is no error: the page is empty and the total still tells how many
    // there are.
    EXPECT_EQ(reply.body["total"].asInt(), 12);
    EXPECT_EQ(reply.body["leaseList"].size(), 0u);
}

TEST_F(LeaseListTest, RefusesBadParameters)
{
    const struct {
        const char* params;
        const char* desc;
    } cases[] = {
        {R"({"ifname": 1})", "ifname is not a string"},
        {R"({"search": []})", "search is not a string"},
        {R"({"sort": "mac"})",
         "sort must be one of ifname, ip, client, hostname, expires, remaining, leasetime, reserved, state"},
        {R"({"order": "up"})", "order must be asc or desc"},
        {R"({"offset": -1})", "offset must be 0 to 2147483647"},
        {R"({"limit": 0})", "limit must be 1 to 1000"},
        {R"({"limit": 1001})", "limit must be 1 to 1000"},
        {R"({"limit": "5"})", "limit is not an integer"},
        {R"({"ifNoneMatch": 5})", "ifNoneMatch is not a string"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.params);
        expectErrorReply(callApi(kLeaseApi, 1, "list", params(c.params)), 4302, c.desc);
    }
}

// A caller that sends the revision it holds is told "not modified" while
// the page shows the same, and gets the page again once a lease changed or
// one ended; one that sends none gets the reply as it always was.
TEST_F(LeaseListTest, ARevisionHeldAnswersNotModifiedUntilThePageChanges)
{
    FakeLeaseClock clock(1800000000);
    root.write(kLog, clock.at(3600) + " " + kMacA + " " + kLeaseA + " laptop eth0\n" + clock.at(30) + " " + kMacB +
                         " " + kLeaseB + " * eth0\n");
    ApiReply reply = callApi(kLeaseApi, 1, "list");
    EXPECT_FALSE(reply.body.isMember("revision"));
    reply = callApi(kLeaseApi, 1, "list", params(R"({"ifNoneMatch": ""})"));
    ASSERT_EQ(reply.body["leaseList"].size(), 2u);
    const std::string first = reply.body["revision"].asString();
    EXPECT_EQ(first.size(), 16u);

    clock.set(clock.now() + 10);
    const Json::Value held = params(R"({"ifNoneMatch": ")" + first + R"("})");
    reply = callApi(kLeaseApi, 1, "list", held);
    EXPECT_EQ(reply.body, params(R"({"notModified": true, "revision": ")" + first + R"(", "now": )" +
                                 std::to_string(clock.now()) + "}"));
    // Another page of the same leases is another revision.
    reply = callApi(kLeaseApi, 1, "list", params(R"({"ifNoneMatch": ")" + first + R"(", "limit": 1})"));
    EXPECT_EQ(reply.body["leaseList"].size(), 1u);

    // The second lease ends: its state changes.
    clock.set(clock.now() + 30);
    reply = callApi(kLeaseApi, 1, "list", held);
    ASSERT_EQ(reply.body["leaseList"].size(), 2u);
    EXPECT_EQ(reply.body["leaseList"][1]["state"], "expired");
    const std::string ended = reply.body["revision"].asString();
    EXPECT_NE(ended, first);

    // dnsmasq renews the first lease.
    root.write(kLeases, clock.at(7200) + " " + kMacA + " " + kLeaseA + " laptop 01:" + kMacA + "\n");
    reply = callApi(kLeaseApi, 1, "list", params(R"({"ifNoneMatch": ")" + ended + R"("})"));
    ASSERT_EQ(reply.body["leaseList"].size(), 2u);
    EXPECT_EQ(reply.body["leaseList"][0]["expires"].asInt64(), clock.now() + 7200);
    EXPECT_NE(reply.body["revision"].asString(), ended);
}

class LeaseReleaseTest : public ApplianceTest {};

// With nothing for dnsmasq to end, the release has only the log line to remove. The other client's
// lease has to stay.
TEST_F(LeaseReleaseTest, ALeaseThatDnsmasqNoLongerHoldsLeavesTheLog)
{
    const ApiReply reply = callApi(kLeaseApi, 1, "release", params(R"({"ifname": "eth0", "ip": "10.213.0.137"})"));
    ASSERT_FALSE(reply.error) << reply.body.toStyledString();
    EXPECT_EQ(reply.body, Json::Value());
    EXPECT_EQ(root.read(kLog).find(kLeaseA), std::string::npos);
    EXPECT_NE(root.read(kLog).find(kLeaseB), std::string::npos);
}

TEST_F(LeaseReleaseTest, AFailedReleaseToolChangesNothing)
{
    // dnsmasq holds the lease on an interface the release tool cannot use.
    root.write("/etc/orva/interfaces", "nosuch9 0 10.213.0.1/24\n");
    // The log and dnsmasq's file both name the lease: the log so that the call finds it, dnsmasq's
    // file so that the release tool has to be run.
    root.write(kLog, at(3600) + " " + kMacA + " " + kLeaseA + " laptop nosuch9\n");
    root.write(kLeases, at(3600) + " " + kMacA + " " + kLeaseA + " laptop 01:" + kMacA + "\n");
    const std::string before = root.read(kLog);
    expectErrorReply(callApi(kLeaseApi, 1, "release", params(R"({"ifname": "nosuch9", "ip": "10.213.0.137"})")), 4300,
                     "dhcp_release failed (status 1)");
    // The log line may go only once the tool has succeeded; otherwise the list would hide a lease
    // that dnsmasq still holds.
    EXPECT_EQ(root.read(kLog), before);
}

TEST_F(LeaseReleaseTest, RefusesWhatNamesNoLease)
{
    const struct {
        const char* params;
        const char* desc;
    } cases[] = {
        {R"({"ip": "10.213.0.137"})", "no ifname parameter"},
        {R"({"ifname": "eth0"})", "no ip parameter"},
        {R"({"ifname": "eth0", "ip": "10.213.0.300"})", "ip is not an IP address"},
        {R"({"ifname": "eth0", "ip": "10.213.0.99"})", "no lease of 10.213.0.99 on eth0"},
        {R"({"ifname": "eth1", "ip": "10.213.0.137"})", "no lease of 10.213.0.137 on eth1"},
        {R"({"ifname": "eth0", "ip": "fd00::5"})", "no lease of fd00::5 on eth0"},
    };
    // Both methods must refuse with the same words, and for reserve that has to happen before
    // anything is stored or restarted.
    for (const char* method : {"release", "reserve"}) {
        for (const auto& c : cases) {
            SCOPED_TRACE(std::string(method) + " " + c.params);
            expectErrorReply(callApi(kLeaseApi, 1, method, params(c.params)), 4302, c.desc);
        }
    }
    EXPECT_NE(root.read(kLog).find(kLeaseA), std::string::npos);
    EXPECT_EQ(hostLines(root), "");
    EXPECT_EQ(root.networkScriptRuns(), 0);
}

// An IPv6 lease as the lease log and dnsmasq's file hold it: the log names
// the client by its DUID, dnsmasq's file adds the IAID and its own DUID.
constexpr const char* kLease6 = "fd00:213::5";
constexpr const char* kDuid6 = "00:01:00:01:2c:aa:bb:cc:02:13:00:00:00:20";
constexpr const char* kServerDuid = "00:01:00:01:2c:11:22:33:02:13:00:00:00:01";

// The entry for fd00:213::9 stands ahead of the wanted one with another IAID and DUID, so code
// that took the first IPv6 lease instead of matching the address would be noticed. The three
// parameters let a test spoil one field at a time.
std::string leaseFileWith(const std::string& iaid, const std::string& clientDuid, const std::string& serverDuid)
{
    return at(3600) + " " + kMacB + " " + kLeaseB + " * *\n" + "duid " + serverDuid + "\n" + at(3600) +
           " 7 fd00:213::9 other 00:03:00:01:02:13:00:00:00:99\n" + at(3600) + " " + iaid + " " + kLease6 + " pc6 " +
           clientDuid + "\n";
}

class LeaseRelease6Test : public ApplianceTest {
protected:
    LeaseRelease6Test() { root.write(kLog, at(3600) + " " + kDuid6 + " " + kLease6 + " pc6 eth0\n"); }

    // The lease held by dnsmasq on an interface that the release tool cannot
    // send on, so that dnsmasq is never told.
    void holdOnMissingInterface(const std::string& leaseFile)
    {
        root.write("/etc/orva/interfaces", "nosuch9 0 10.213.0.1/24\n");
        // Replaces the constructor's line for eth0. The lease is looked up by interface, so the
        // log has to name the same one as the request.
        root.write(kLog, at(3600) + " " + kDuid6 + " " + kLease6 + " pc6 nosuch9\n");
        root.write(kLeases, leaseFile);
    }
};

// The request writes the address as fd00:213:0::5 and the log has fd00:213::5. The two are equal
// as addresses but not as text, so the log line goes only if the address itself is compared.
TEST_F(LeaseRelease6Test, ALeaseThatDnsmasqNoLongerHoldsLeavesTheLogInAnySpelling)
{
    root.write(kLeases, at(3600) + " " + kMacB + " " + kLeaseB + " * *\nduid " + kServerDuid + "\n");
    const ApiReply reply = callApi(kLeaseApi, 1, "release", params(R"({"ifname": "eth0", "ip": "fd00:213:0::5"})"));
    ASSERT_FALSE(reply.error) << reply.body.toStyledString();
    EXPECT_EQ(root.read(kLog).find(kLease6), std::string::npos);
}

TEST_F(LeaseRelease6Test, ReserveStoresAClientIdentifierReservation)
{
    ApiReply reply = callApi(kLeaseApi, 1, "reserve", params(R"({"ifname": "eth0", "ip": "fd00:213::5"})"));
    ASSERT_FALSE(reply.error) << reply.body.toStyledString() << logText();
    // An IPv6 client is stored by its DUID with the "id:" prefix, and its address in brackets, as
    // dnsmasq expects in a dhcp-host line. The name "pc6" comes from the lease.
    EXPECT_EQ(root.read(kStatic), std::string("dhcp-host=id:") + kDuid6 + ",pc6,[fd00:213::5],86400\n");
    EXPECT_EQ(root.networkScriptRuns(), 1);
    EXPECT_EQ(root.read(kLog).find(kLease6), std::string::npos);
    // Version 2 of the get call lists the IPv6 reservations.
    reply = callApi("ORVA.Core.Network.DHCPServer.Reservation", 2, "get");
    ASSERT_EQ(reply.body["reservationList"]["ipv6"].size(), 1u) << reply.body.toStyledString();
    // The identifier comes back without the "id:" prefix that the file carries.
    EXPECT_EQ(reply.body["reservationList"]["ipv6"][0]["clid"], kDuid6);
}

TEST_F(LeaseRelease6Test, AReleaseThatDnsmasqDoesNotSeeChangesNothing)
{
    holdOnMissingInterface(leaseFileWith("5", kDuid6, kServerDuid));
    // A reservation of some other client, so that the reserve call has existing content that it
    // must leave intact.
    const std::string stored = "dhcp-host=02:13:00:00:00:99,other,10.213.0.20,86400\n";
    root.write(kStatic, stored);
    const std::string before = root.read(kLog);
    // The state is checked after each method, so reserve starts from files that release has been
    // shown to leave alone.
    for (const char* method : {"release", "reserve"}) {
        SCOPED_TRACE(method);
        expectErrorReply(callApi(kLeaseApi, 1, method, params(R"({"ifname": "nosuch9", "ip": "fd00:213::5"})")), 4300,
                         "dnsmasq did not end the lease (dhcp_release6 exit 255: SO_BINDTODEVICE: No such device)");
        EXPECT_EQ(root.read(kLog), before);
        EXPECT_EQ(root.read(kStatic), stored);
    }
}

TEST_F(LeaseRelease6Test, WhatTheToolCannotBeGivenIsNeverSent)
{
    // Each case spoils one field of dnsmasq's file. An IAID is a 32-bit number, so 4294967296 is
    // one more than the largest, and -1 is below the range. The server DUID message names no
    // address because the file has a single "duid" line for all its leases.
    const struct {
        const char* iaid;
        const char* clientDuid;
        const char* serverDuid;
        int code;
        const char* desc;
    } cases[] = {
        // dnsmasq finds a temporary address only by an IA_TA, which the tool
        // does not send.
        {"T5", kDuid6, kServerDuid, 4302, "a temporary IPv6 address cannot be released"},
        {"5", "*", kServerDuid, 4300, "dnsmasq's lease file holds no usable client DUID for fd00:213::5"},
        {"5", "00:01:zz", kServerDuid, 4300, "dnsmasq's lease file holds no usable client DUID for fd00:213::5"},
        {"5", kDuid6, "-n:lo", 4300, "dnsmasq's lease file holds no usable server DUID"},
        {"4294967296", kDuid6, kServerDuid, 4300, "dnsmasq's lease file holds no usable IAID for fd00:213::5"},
        {"-1", kDuid6, kServerDuid, 4300, "dnsmasq's lease file holds no usable IAID for fd00:213::5"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.iaid) + " " + c.clientDuid + " " + c.serverDuid);
        holdOnMissingInterface(leaseFileWith(c.iaid, c.clientDuid, c.serverDuid));
        // Read after the layout, which writes the log anew for each case with a fresh end time.
        const std::string before = root.read(kLog);
        // The expected text also shows that the tool was not run: on this interface it would have
        // failed with its own exit status in the message.
        for (const char* method : {"release", "reserve"})
            expectErrorReply(callApi(kLeaseApi, 1, method, params(R"({"ifname": "nosuch9", "ip": "fd00:213::5"})")),
                             c.code, c.desc);
        EXPECT_EQ(root.read(kLog), before);
        // Reserve must find the unusable field without leaving a new reservation behind.
        EXPECT_EQ(hostLines(root), "");
    }
}

class LeaseReserveTest : public ApplianceTest {};

// The reservation keeps the lease time the client had from its subnet
// (5400 s here), not a fixed day.
TEST_F(LeaseReserveTest, StoresTheReservationRestartsAndReleases)
{
    ApiReply reply = callApi(kLeaseApi, 1, "reserve", params(R"({"ifname": "eth0", "ip": "10.213.0.137"})"));
    ASSERT_FALSE(reply.error) << reply.body.toStyledString() << logText();
    EXPECT_EQ(root.read(kStatic), std::string("dhcp-host=") + kMacA + ",laptop,10.213.0.137,5400\n");
    EXPECT_EQ(root.networkScriptRuns(), 1);
    EXPECT_EQ(root.read(kLog).find(kLeaseA), std::string::npos);
    // The reservation is one of the set's: the get call shows it.
    reply = callApi("ORVA.Core.Network.DHCPServer.Reservation", 1, "get");
    ASSERT_EQ(reply.body["reservationList"].size(), 1u);
    EXPECT_EQ(reply.body["reservationList"][0]["ip"], kLeaseA);
    // A lease without a host name takes the one given.
    reply = callApi(kLeaseApi, 1, "reserve", params(R"({"ifname": "eth0", "ip": "10.213.0.138", "hostname": "tv"})"));
    ASSERT_FALSE(reply.error) << reply.body.toStyledString();
    EXPECT_NE(root.read(kStatic).find(std::string("dhcp-host=") + kMacB + ",tv,10.213.0.138,5400\n"),
              std::string::npos);
}

// A note given with the reserve joins the notes of the stored entries, which
// stay; an address outside every subnet takes the lease's interface's lease
// time; a note on two lines is refused with nothing changed.
TEST_F(LeaseReserveTest, StoresTheNoteBesideTheStoredOnes)
{
    root.write(kStatic, "dhcp-host=02:13:00:00:00:99,other,10.213.0.20,600\n");
    root.write("/etc/dhcpd/dhcpdStatic.notes", "02:13:00:00:00:99\t10.213.0.20\tthe printer\n");
    expectErrorReply(callApi(kLeaseApi, 1, "reserve",
                             params(R"({"ifname": "eth0", "ip": "10.213.0.137", "comment": "a\nb"})")),
                     4302, "comment is not a text of at most 255 characters on one line");
    EXPECT_EQ(root.networkScriptRuns(), 0);
    const ApiReply reply = callApi(
        kLeaseApi, 1, "reserve",
        params(R"({"ifname": "eth0", "ip": "10.213.0.137", "reservedIp": "10.99.0.5", "comment": "desk 4"})"));
    ASSERT_FALSE(reply.error) << reply.body.toStyledString() << logText();
    EXPECT_EQ(root.read(kStatic), std::string("dhcp-host=02:13:00:00:00:99,other,10.213.0.20,600\n") +
                                      "dhcp-host=" + kMacA + ",laptop,10.99.0.5,5400\n");
    EXPECT_EQ(root.read("/etc/dhcpd/dhcpdStatic.notes"),
              std::string("02:13:00:00:00:99\t10.213.0.20\tthe printer\n") + kMacA + "\t10.99.0.5\tdesk 4\n");
}

// A chosen address, outside the dynamic range, instead of the lease's own.
TEST_F(LeaseReserveTest, ReservesTheChosenAddress)
{
    ApiReply reply = callApi(kLeaseApi, 1, "reserve",
                             params(R"({"ifname": "eth0", "ip": "10.213.0.137", "reservedIp": "10.213.0.20"})"));
    ASSERT_FALSE(reply.error) << reply.body.toStyledString() << logText();
    EXPECT_EQ(root.read(kStatic), std::string("dhcp-host=") + kMacA + ",laptop,10.213.0.20,5400\n");
    // The lease goes, so that the client asks again and gets the new address.
    EXPECT_EQ(root.read(kLog).find(kLeaseA), std::string::npos);
    for (const char* bad : {R"("fd00::20")", R"("x")", "20"}) {
        SCOPED_TRACE(bad);
        root.remove(kStatic);
        layOutApplianceRoot(root);
        reply =
            callApi(kLeaseApi, 1, "reserve",
                    params(std::string(R"({"ifname": "eth0", "ip": "10.213.0.138", "reservedIp": )") + bad + "}"));
        EXPECT_TRUE(reply.error);
        EXPECT_EQ(reply.code, 4302);
        EXPECT_EQ(hostLines(root), "");
    }
}

// dnsmasq at its start reports each lease it reads back from its file to its
// lease script, which writes the records to the lease log some time after.
// This restart notes the leases still open (the test's dnsmasq holds none, so
// that no release tool runs: the log's records stand for them) for
// writeReadBackLeases to write late.
void installReadBackNetworkScript(const TestRoot& root)
{
    root.write("/etc/rc.network",
               "#!/bin/sh\ncat \"" + root.path(kLog) + "\" > \"" + root.path("/etc/read-back") + "\"\n");
    chmod(root.path("/etc/rc.network").c_str(), 0755);
}

void writeReadBackLeases(const TestRoot& root)
{
    root.write(kLog, root.read(kLog) + root.read("/etc/read-back"));
}

// The old address's record goes for good: the client is listed once, at the
// reserved address, after its next request.
TEST_F(LeaseReserveTest, TheLeaseAtTheOldAddressStaysGoneAfterTheRestart)
{
    installReadBackNetworkScript(root);
    const ApiReply reply =
        callApi(kLeaseApi, 1, "reserve",
                params(R"({"ifname": "eth0", "ip": "10.213.0.137", "reservedIp": "10.213.0.20"})"));
    ASSERT_FALSE(reply.error) << reply.body.toStyledString() << logText();
    writeReadBackLeases(root);
    // The client's next request.
    const std::string granted = at(86400) + " " + kMacA + " 10.213.0.20 laptop";
    root.write(kLeases, granted + " 01:" + kMacA + "\n");
    root.write(kLog, root.read(kLog) + granted + " eth0\n");
    const ApiReply list = callApi(kLeaseApi, 1, "list", params(R"({"ifname": "eth0"})"));
    ASSERT_FALSE(list.error) << list.body.toStyledString();
    std::vector<std::string> ofClient;
    for (const Json::Value& e : list.body["leaseList"]) {
        if (e["client"] == kMacA)
            ofClient.push_back(e["ip"].asString());
    }
    EXPECT_EQ(ofClient, std::vector<std::string>{"10.213.0.20"});
    EXPECT_EQ(root.read(kLog).find(kLeaseA), std::string::npos) << root.read(kLog);
}

// The release comes first: a store that fails then says so.
TEST_F(LeaseReserveTest, AFailedStoreAfterTheReleaseSaysTheLeaseWasReleased)
{
    root.installRecordingNetworkScript(1);
    const ApiReply reply = callApi(kLeaseApi, 1, "reserve", params(R"({"ifname": "eth0", "ip": "10.213.0.137"})"));
    ASSERT_TRUE(reply.error);
    EXPECT_EQ(reply.code, 4300);
    EXPECT_EQ(reply.body["desc"], "restarting the DHCP service failed, the previous configuration is back: the "
                                  "network script exited 1; the lease was released");
    EXPECT_EQ(hostLines(root), "");
    EXPECT_EQ(root.read(kLog).find(kLeaseA), std::string::npos);
}

TEST_F(LeaseReserveTest, RefusesWhatTheReservationSetWouldRefuse)
{
    const std::string stored = "dhcp-host=02:13:00:00:00:99,other,10.213.0.138,86400\n"
                               "dhcp-host=02:13:00:00:00:10,old,10.213.0.60,86400\n";
    const struct {
        const char* params;
        const char* desc;
    } cases[] = {
        // The lease's client holds a reservation already (any letter case).
        {R"({"ifname": "eth0", "ip": "10.213.0.137"})", "02:13:00:00:00:10 is reserved already (10.213.0.60)"},
        // Another client holds this address.
        {R"({"ifname": "eth0", "ip": "10.213.0.138"})", "IPv4 address 10.213.0.138 is reserved twice"},
    };
    root.write(kStatic, stored);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.params);
        expectErrorReply(callApi(kLeaseApi, 1, "reserve", params(c.params)), 4302, c.desc);
    }
    // Without the stored lines the lease's client has no reservation, which leaves the host name
    // as the only ground for refusing the next two requests.
    root.remove(kStatic);
    expectErrorReply(callApi(kLeaseApi, 1, "reserve", params(R"({"ifname": "eth0", "ip": "10.213.0.137",
                                                                  "hostname": "my pc"})")),
                     4302, "\"my pc\" is no host name that dnsmasq takes");
    expectErrorReply(callApi(kLeaseApi, 1, "reserve", params(R"({"ifname": "eth0", "ip": "10.213.0.137",
                                                                  "hostname": 5})")),
                     4302, "hostname is not a string");
    EXPECT_EQ(hostLines(root), "");
    // Counts over all four requests: none of them may restart the network.
    EXPECT_EQ(root.networkScriptRuns(), 0);
}

TEST_F(LeaseReserveTest, AFullListTakesNoMore)
{
    std::string stored;
    for (int i = 0; i < 10000; ++i) {
        char line[64];
        // Gives 10000 different clients and addresses, so that no entry clashes with another. The
        // last one, i = 9999 (0x270f), becomes 02:14:00:00:27:0f with 10.9.39.250. The host part
        // runs from 1 to 250 and so stays clear of .0 and .255.
        snprintf(line, sizeof(line), "dhcp-host=02:14:00:00:%02x:%02x,,10.9.%d.%d,86400\n", i >> 8, i & 0xff, i / 250,
                 1 + i % 250);
        stored += line;
    }
    root.write(kStatic, stored);
    expectErrorReply(callApi(kLeaseApi, 1, "reserve", params(R"({"ifname": "eth0", "ip": "10.213.0.137"})")), 4302,
                     "the reservation list holds 10000 reservations, the most it may have");
    // The refusal must not drop or rewrite any of the entries already there.
    EXPECT_EQ(root.read(kStatic), stored);
}

TEST_F(LeaseReserveTest, AFailedReleasePutsTheReservationsBack)
{
    root.write("/etc/orva/interfaces", "nosuch9 0 10.213.0.1/24\n");
    root.write(kLog, at(3600) + " " + kMacA + " " + kLeaseA + " laptop nosuch9\n");
    // dnsmasq still holds the lease, so reserve has to release it, and on this interface the tool
    // fails.
    root.write(kLeases, at(3600) + " " + kMacA + " " + kLeaseA + " laptop *\n");
    const std::string stored = "dhcp-host=02:13:00:00:00:99,other,10.213.0.20,86400\n";
    root.write(kStatic, stored);
    // The release's own failure is passed on as the reply to reserve, with the same code and text.
    expectErrorReply(callApi(kLeaseApi, 1, "reserve", params(R"({"ifname": "nosuch9", "ip": "10.213.0.137"})")), 4300,
                     "dhcp_release failed (status 1)");
    // The whole file is compared: the new reservation must be gone and the other client's line
    // unchanged. With the lease still in the log, the call can be made again.
    EXPECT_EQ(root.read(kStatic), stored);
    EXPECT_NE(root.read(kLog).find(kLeaseA), std::string::npos);
}

} // namespace
