// The IPv6 rows: router advertisements and DHCPv6 of an interface, their
// fragment (which dnsmasq must take in every mode and with every flag), its
// reading back, the refusals, the dry run and a restart that fails.
#include "api_reply.h"
#include "dnsmasq_check.h"
#include "lease_actions_fixture.h"
#include "module_test.h"

#include "conf/ipv6_fragment.h"
#include "conf/ipv6_settings.h"

#include <algorithm>
#include <map>

namespace {

using namespace orva_test;

// The tests call this API by name, and a served or stopped interface leaves two files: the
// fragment with the dnsmasq lines, and the .info whose only line is enable="yes" or enable="no".
constexpr const char* kApi = "ORVA.Core.Network.DHCPServer.IPv6";
constexpr const char* kConf = "/etc/dhcpd/ipv6-eth0.conf";
constexpr const char* kInfo = "/etc/dhcpd/ipv6-eth0.info";

// Fills in eth0 only when the request has no ifname at all. An ifname that is present but empty
// stays empty, which the refusal case for a missing ifname relies on.
Json::Value params(const std::string& json)
{
    Json::Value p = parseJson(json);
    if (!p.isMember("ifname"))
        p["ifname"] = "eth0";
    return p;
}

// Gives each test an interface list to work on: eth0 has an IPv4 address, one global IPv6 /64 and
// a link-local address, while eth1 has no address. A test that needs other addresses writes the
// list again before its first call.
class Ipv6Test : public ApplianceTest {
protected:
    Ipv6Test() { root.write("/etc/orva/interfaces", "eth0 0 10.213.0.1/24 2001:db8::1/64 fe80::1/64\neth1 0\n"); }

    // Asks about eth0, whichever interface a test set last. A failed call is recorded but does not
    // stop the test; the error's body is then returned as if it were settings.
    Json::Value get()
    {
        const ApiReply reply = callApi(kApi, 1, "get", params("{}"));
        EXPECT_FALSE(reply.error) << reply.body.toStyledString();
        return reply.body;
    }

    // Maps each file name to its whole content, so comparing two of these maps shows a file added,
    // removed or changed. Names that start with a dot are left out and play no part in the
    // comparison.
    std::map<std::string, std::string> dhcpdFiles() const
    {
        std::map<std::string, std::string> files;
        for (const std::string& name : root.list("/etc/dhcpd"))
            if (name[0] != '.')
                files[name] = root.read("/etc/dhcpd/" + name);
        return files;
    }
};

// Every mode with the flags and values that change its lines: the fragment
// is the one written, dnsmasq takes it beside the interface's IPv4 subnet,
// its .info follows the mode, and get reads back every member that was set.
TEST_F(Ipv6Test, EveryModeAndFlagIsWrittenTakenByDnsmasqAndReadBack)
{
    ORVA_SKIP_WITHOUT_DNSMASQ();
    struct Case {
        // Each row stores its own __LINE__, so that a failure inside the loop points at the row
        // and not at the shared check.
        int line;
        const char* request;
        const char* rangeLine; // the fragment's dhcp-range line
        const char* extraLine; // another line it must hold ("" none)
        bool served;
    };
    // Lease times are asked for in minutes and written in seconds: 60 becomes 3600, and the
    // default is 86400. The row with 35791394 is the largest that fits a signed 32-bit number of
    // seconds: times 60 it is 2147483640, and one minute more would pass 2147483647. A range of
    // whole addresses is written without constructor:, one of last 64 bits with it. In ra-param
    // the interval stands before the lifetime, so a lifetime given alone needs a 0 in the
    // interval's place: low,0,9000.
    const Case cases[] = {
        {__LINE__, R"({"mode":"ra-only"})", "dhcp-range=::,constructor:eth0,ra-only,64,86400",
         "dhcp-option=tag:eth0,option6:dns-server,[::]", true},
        {__LINE__, R"({"mode":"ra-only","raNames":true,"leasetime":60})",
         "dhcp-range=::,constructor:eth0,ra-only,ra-names,64,3600", "", true},
        {__LINE__, R"({"mode":"ra-stateless","domain":"lan","dns":["2001:db8::53","::"]})",
         "dhcp-range=::,constructor:eth0,ra-stateless,64,86400", "dhcp-option=tag:eth0,option6:domain-search,lan",
         true},
        {__LINE__, R"({"mode":"ra-stateless","dns":[]})", "dhcp-range=::,constructor:eth0,ra-stateless,64,86400",
         "dhcp-option=tag:eth0,option6:dns-server", true},
        {__LINE__, R"({"mode":"stateful","startip":"::100","endip":"::1ff"})",
         "dhcp-range=::100,::1ff,constructor:eth0,64,86400", "enable-ra", true},
        {__LINE__, R"({"mode":"stateful","startip":"::100","endip":"::1ff","slaac":true,"raNames":true})",
         "dhcp-range=::100,::1ff,constructor:eth0,slaac,ra-names,64,86400", "", true},
        {__LINE__, R"({"mode":"stateful","startip":"::1:0","endip":"::1:ffff","raAdvRouter":true,"raInterval":30})",
         "dhcp-range=::1:0,::1:ffff,constructor:eth0,ra-advrouter,64,86400", "ra-param=eth0,30", true},
        {__LINE__, R"({"mode":"ra-only","raPriority":"high","raInterval":60,"raLifetime":0,"raMtu":1400})",
         "dhcp-range=::,constructor:eth0,ra-only,64,86400", "ra-param=eth0,mtu:1400,high,60,0", true},
        {__LINE__, R"({"mode":"ra-stateless","raPriority":"low","raLifetime":9000})",
         "dhcp-range=::,constructor:eth0,ra-stateless,64,86400", "ra-param=eth0,low,0,9000", true},
        {__LINE__, R"({"mode":"stateful","startip":"2001:db8::1000","endip":"2001:db8::1fff","leasetime":35791394})",
         "dhcp-range=2001:db8::1000,2001:db8::1fff,64,2147483640", "", true},
        // Switched off the pair stays, so that the range comes back with a mode.
        {__LINE__, R"({"mode":"off","startip":"::100","endip":"::1ff"})",
         "dhcp-range=::100,::1ff,constructor:eth0,64,86400", "", false},
        {__LINE__, R"({})", "dhcp-range=::,constructor:eth0,64,86400", "", false},
    };
    // The rows run on one tree, each set over the one before. The last row shows that a set
    // replaces everything: its empty request follows a row with ::100 and ::1ff, yet the range is
    // back to :: because absent members return to their defaults.
    for (const Case& c : cases) {
        SCOPED_TRACE("case at line " + std::to_string(c.line));
        const Json::Value request = params(c.request);
        const ApiReply set = callApi(kApi, 1, "set", request);
        // Stops the test here, since after a failed set the checks below would read the fragment
        // of an earlier row.
        ASSERT_FALSE(set.error) << set.body.toStyledString() << logText();
        const std::string conf = root.read(kConf);
        // The line breaks on both sides make this a match of a whole line: a range with one flag
        // too many does not pass as a longer line that contains the expected text.
        EXPECT_NE(conf.find(std::string("\n") + c.rangeLine + "\n"), std::string::npos) << conf;
        if (*c.extraLine != '\0') {
            EXPECT_NE(conf.find(std::string("\n") + c.extraLine + "\n"), std::string::npos) << conf;
        }
        // An interface that is off still has its range line in the fragment; only this file tells
        // that it is not served.
        EXPECT_EQ(root.read(kInfo), c.served ? "enable=\"yes\"\n" : "enable=\"no\"\n");
        // The fragments are checked for the rows that are off as well, so a stored but unserved
        // range must also be valid for dnsmasq.
        EXPECT_EQ(dnsmasqRefusal(dhcpdFragments(root)), "") << conf;
        const Json::Value shown = get();
        // Only the members that were sent are compared, with their JSON types and the order of
        // lists, so dns must come back in the order given. ifname is skipped because it selects
        // the interface and is not a setting.
        for (const std::string& member : request.getMemberNames()) {
            if (member != "ifname") {
                EXPECT_EQ(shown[member], request[member]) << member;
            }
        }
    }
    // Two interfaces served at once: each fragment repeats the global
    // enable-ra, which dnsmasq takes.
    ASSERT_FALSE(callApi(kApi, 1, "set", params(R"({"mode":"stateful","startip":"::1","endip":"::9"})")).error);
    ASSERT_FALSE(callApi(kApi, 1, "set", params(R"({"ifname":"eth1","mode":"ra-only","raPriority":"low"})")).error);
    // Three fragments: the two IPv6 ones just set and the IPv4 one of eth0.
    EXPECT_EQ(dhcpdFragments(root).size(), 3u);
    EXPECT_EQ(dnsmasqRefusal(dhcpdFragments(root)), "");
}

// The fragment's reader takes what its writer gives for every field, and
// passes over lines of other interfaces.
TEST(Ipv6Fragment, ReaderTakesBackWhatTheWriterGives)
{
    // Sets every optional part to something that must appear in the text. The lifetime of 0
    // matters most: it is a real value, and must not be read back as if no lifetime had been
    // given.
    orva::Ipv6Fragment f;
    f.ifname = "eth0";
    f.start = "::100";
    f.end = "::1ff";
    f.modes = {"slaac", "ra-names", "ra-advrouter"};
    f.leaseSeconds = 7200;
    f.dns = {"::", "2001:db8::53"};
    f.domain = "lan";
    f.priority = "low";
    f.interval = 60;
    f.lifetime = 0;
    f.mtu = 1280;
    // These lines stand ahead of the fragment, so the reader has to get past them before it finds
    // the first line of eth0.
    const std::string other = "dhcp-option=tag:eth1,option6:domain-search,other\nra-param=eth1,high,10\n";
    orva::Ipv6Fragment back;
    ASSERT_TRUE(orva::parseIpv6Fragment(other + orva::formatIpv6Fragment(f), "eth0", back));
    // Compares the two as text, which covers what the writer puts into the fragment and needs no
    // comparison of the structs field by field.
    EXPECT_EQ(orva::formatIpv6Fragment(back), orva::formatIpv6Fragment(f));
    // A text without a dhcp-range line is reported as no IPv6 fragment, rather than as one with
    // default values.
    EXPECT_FALSE(orva::parseIpv6Fragment("interface=eth0\n", "eth0", back));
}

// A refused set replies 4302 with the first problem's words and writes
// nothing; each refusal names its member.
TEST_F(Ipv6Test, RefusedValuesWriteNothing)
{
    struct Case {
        int line;
        const char* request;
        const char* desc;
    };
    // Many rows lie one step outside a limit: a lease of 1 minute under 2, an interval of 3 or
    // 1801 outside 4 to 1800, a lifetime of 59 under an interval of 60, an MTU of 1279 under 1280,
    // nine dns entries over 8. The commas in "fd00::1,fd00::2" and "eth,0" matter because a comma
    // separates the fields of a dnsmasq line, so such a value would be read as two.
    const Case cases[] = {
        {__LINE__, R"({"mode":"dhcp"})", "mode is none of off, ra-only, ra-stateless, stateful"},
        {__LINE__, R"({"mode":true})", "mode is not a string"},
        {__LINE__, R"({"mode":"stateful"})", "startip is required by the stateful mode"},
        {__LINE__, R"({"mode":"stateful","startip":"::100"})", "endip is required by the stateful mode"},
        {__LINE__, R"({"mode":"stateful","startip":"::100","endip":"10.0.0.1"})", "endip is not an IPv6 address"},
        {__LINE__, R"({"mode":"stateful","startip":"::200","endip":"::1ff"})", "endip lies before startip"},
        {__LINE__, R"({"mode":"stateful","startip":"::100","endip":"2001:db8::1ff"})",
         "endip and startip are not of one kind: both whole addresses, or both only their last 64 bits (::100)"},
        {__LINE__, R"({"mode":"stateful","startip":"2001:db8::100","endip":"2001:db8:1::1ff"})",
         "endip lies in another /64 prefix than startip"},
        {__LINE__, R"({"mode":"ra-only","startip":"::100","endip":"::1ff"})",
         "startip is used only by the stateful mode (ra-only hands out no addresses)"},
        {__LINE__, R"({"mode":"ra-only","leasetime":1})", "leasetime is below 2"},
        {__LINE__, R"({"mode":"ra-only","leasetime":"60"})", "leasetime is not an integer"},
        {__LINE__, R"({"mode":"ra-only","leasetime":60.5})", "leasetime is not an integer"},
        {__LINE__, R"({"mode":"ra-only","dns":["::","fd00::1,fd00::2"]})", "dns[1] is not an IPv6 address"},
        {__LINE__, R"({"mode":"ra-only","dns":"::"})", "dns is not a list of strings"},
        {__LINE__, R"({"mode":"ra-only","dns":["::","::","::","::","::","::","::","::","::"]})",
         "dns holds more than 8 entries"},
        {__LINE__, R"({"mode":"ra-only","domain":"my lan"})", "domain is not a domain that dnsmasq can serve"},
        {__LINE__, R"({"mode":"ra-only","raPriority":"urgent"})", "raPriority is none of medium, high, low"},
        {__LINE__, R"({"mode":"ra-only","raInterval":3})",
         "raInterval is below 4 seconds, the shortest interval (0: dnsmasq's 600)"},
        {__LINE__, R"({"mode":"ra-only","raInterval":1801})", "raInterval is above 1800"},
        {__LINE__, R"({"mode":"ra-only","raInterval":60,"raLifetime":59})",
         "raLifetime is shorter than the advertisement interval (60 s): 0 or at least the interval"},
        {__LINE__, R"({"mode":"ra-only","raMtu":1279})",
         "raMtu is below 1280, the least an IPv6 link has (0: the interface's own)"},
        {__LINE__, R"({"mode":"ra-only","raNames":"yes"})", "raNames is not a boolean"},
        {__LINE__, R"({"ifname":"eth9","mode":"ra-only"})", "ifname not exist"},
        {__LINE__, R"({"ifname":"eth,0","mode":"ra-only"})", "interface name cannot be used in a dnsmasq line"},
        {__LINE__, R"({"ifname":"","mode":"ra-only"})", "no ifname parameter"},
    };
    // Taken once before all the rows, so a file written by any of the refused requests shows in
    // the comparison after the loop.
    const std::map<std::string, std::string> before = dhcpdFiles();
    for (const Case& c : cases) {
        SCOPED_TRACE("case at line " + std::to_string(c.line));
        expectErrorReply(callApi(kApi, 1, "set", params(c.request)), orva::kCodeBadRequest, c.desc);
    }
    EXPECT_EQ(dhcpdFiles(), before);
    // A refusal comes before the network script is run, so a bad request does not disturb the
    // running service.
    EXPECT_EQ(root.networkScriptRuns(), 0);
}

// The dry run lists every error with its member, and, for a request the set
// takes, the warnings about the interface's addresses.
TEST_F(Ipv6Test, CheckListsErrorsAtTheirMembersAndWarnsAboutAddresses)
{
    struct Case {
        int line;
        const char* ifname;
        const char* request;
        bool valid;
        std::vector<std::string> paths; // of the problems, in order
    };
    // The first row shows that checking goes on after the first error, and that problems come in
    // the check's own order, not the request's. The others are valid, because warnings leave valid
    // true. On eth1 neither fe80::2/64 nor the /128 gives a prefix to advertise, hence the warning
    // at mode. The range ::1 to ::ff on eth0 covers 2001:db8::1, the appliance's own address,
    // hence the one at startip.
    const Case cases[] = {
        {__LINE__,
         "eth0",
         R"({"mode":"stateful","startip":"::100","endip":"x","raInterval":2,"dns":["::","y"]})",
         false,
         {"endip", "dns[1]", "raInterval"}},
        {__LINE__, "eth0", R"({"mode":"stateful","startip":"::100","endip":"::1ff"})", true, {}},
        // No global address on eth1: nothing is advertised there.
        {__LINE__, "eth1", R"({"mode":"ra-only"})", true, {"mode"}},
        // Whole addresses in another prefix; a range over the appliance's ::1.
        {__LINE__,
         "eth0",
         R"({"mode":"stateful","startip":"2001:db8:5::100","endip":"2001:db8:5::1ff"})",
         true,
         {"startip", "endip"}},
        {__LINE__, "eth0", R"({"mode":"stateful","startip":"::1","endip":"::ff"})", true, {"startip"}},
        {__LINE__, "eth0", R"({"mode":"off"})", true, {}},
    };
    // Replaces the fixture's list, in which eth1 has no address, and must come before the calls,
    // as the warnings depend on it.
    root.write("/etc/orva/interfaces", "eth0 0 10.213.0.1/24 2001:db8::1/64\neth1 0 fe80::2/64 2001:db8:1::2/128\n");
    for (const Case& c : cases) {
        SCOPED_TRACE("case at line " + std::to_string(c.line));
        Json::Value request = params(c.request);
        // Overwrites the eth0 that params filled in.
        request["ifname"] = c.ifname;
        const ApiReply reply = callApi(kApi, 1, "check", request);
        // Unlike a refused set, a check that finds errors is still a successful call; its verdict
        // is in valid and problems.
        ASSERT_FALSE(reply.error);
        EXPECT_EQ(reply.body["valid"].asBool(), c.valid) << reply.body.toStyledString();
        std::vector<std::string> paths;
        for (const Json::Value& p : reply.body["problems"])
            paths.push_back(p["path"].asString());
        EXPECT_EQ(paths, c.paths) << reply.body.toStyledString();
    }
    EXPECT_FALSE(root.exists(kConf));
    EXPECT_EQ(root.networkScriptRuns(), 0);
}

// An IPv6 reservation that no stateful interface's prefix holds is warned
// about by the reservation dry run.
TEST_F(Ipv6Test, ReservationCheckWarnsAboutAnIpv6AddressNoInterfaceServes)
{
    // Makes eth0 stateful first, so that its prefix 2001:db8::/64 counts as served. The
    // reservation 2001:db8::10 then gets no warning although it lies outside ::100 to ::1ff: the
    // prefix decides, not the range.
    ASSERT_FALSE(callApi(kApi, 1, "set", params(R"({"mode":"stateful","startip":"::100","endip":"::1ff"})")).error);
    const Json::Value request = parseJson(R"({"reservationData":[
        {"clid":"00:01:00:01:aa:bb","ip":"2001:db8::10"},
        {"clid":"00:01:00:01:aa:cc","ip":"2001:db8:9::10"}]})");
    const ApiReply reply = callApi("ORVA.Core.Network.DHCPServer.Reservation", 1, "check", request);
    ASSERT_FALSE(reply.error);
    // Must stop on a wrong count, because the next lines read the first problem.
    ASSERT_EQ(reply.body["problems"].size(), 1u) << reply.body.toStyledString();
    EXPECT_EQ(reply.body["problems"][0]["path"], "reservationData[1].ip");
    EXPECT_EQ(reply.body["problems"][0]["severity"], "warning");
}

// A set made on the revision that is stored goes through and changes it; one
// made on an older revision is refused and writes nothing.
TEST_F(Ipv6Test, SetOverAStaleRevisionIsRefused)
{
    // Asks for the revision anew at each call, so the same lambda serves before and after a set.
    const auto revision = [] {
        return callApi("ORVA.Core.Network.DHCPServer.Revision", 1, "get", params("{}")).body["ipv6"].asString();
    };
    const std::string loaded = revision();
    Json::Value request = params(R"({"mode":"ra-only"})");
    request["revision"] = loaded;
    ASSERT_FALSE(callApi(kApi, 1, "set", request).error);
    EXPECT_NE(revision(), loaded);
    const std::map<std::string, std::string> before = dhcpdFiles();
    // The request still carries the revision read at the start, which the accepted set has made
    // stale. The mode differs from the stored one, so a write that slipped through would change
    // the files.
    request["mode"] = "ra-stateless";
    expectErrorReply(callApi(kApi, 1, "set", request), orva::kCodeOperationFailed,
                     "the IPv6 settings changed since they were loaded; reload them");
    // A revision of the wrong type is a bad request, with another code than a stale one, which is
    // a failed operation.
    request["revision"] = 5;
    expectErrorReply(callApi(kApi, 1, "set", request), orva::kCodeBadRequest, "revision is not a string");
    EXPECT_EQ(dhcpdFiles(), before);
    // The one run belongs to the accepted set; neither refusal reached the script.
    EXPECT_EQ(root.networkScriptRuns(), 1);
}

// A restart that fails puts the previous pair back and says so.
TEST_F(Ipv6Test, FailedRestartPutsThePreviousPairBack)
{
    ASSERT_FALSE(callApi(kApi, 1, "set", params(R"({"mode":"ra-only"})")).error);
    const std::map<std::string, std::string> before = dhcpdFiles();
    // Installed only after the first set, which has to succeed to leave a previous pair that can
    // be put back.
    root.installRecordingNetworkScript(1);
    const ApiReply reply = callApi(kApi, 1, "set", params(R"({"mode":"stateful","startip":"::1","endip":"::9"})"));
    EXPECT_TRUE(reply.error);
    EXPECT_EQ(reply.code, orva::kCodeOperationFailed);
    EXPECT_NE(reply.body["desc"].asString().find("the previous configuration is back"), std::string::npos)
        << reply.body.toStyledString();
    // The whole contents must match, so neither the stateful range nor a changed .info may remain
    // from the failed set.
    EXPECT_EQ(dhcpdFiles(), before);
}

// describe lists every member that get shows, with the default that get
// shows on an interface without IPv6 settings.
TEST_F(Ipv6Test, DescribeListsEveryMemberWithTheDefaultGetShows)
{
    const ApiReply reply = callApi(kApi, 1, "describe");
    ASSERT_FALSE(reply.error);
    // No set has been made in this test, so what get shows here are the defaults.
    const Json::Value shown = get();
    std::vector<std::string> described;
    for (const Json::Value& d : reply.body["settings"]) {
        SCOPED_TRACE(d["name"].asString());
        described.push_back(d["name"].asString());
        EXPECT_EQ(d["default"], shown[d["name"].asString()]);
        EXPECT_FALSE(d["label"].asString().empty());
        EXPECT_FALSE(d["help"].asString().empty());
    }
    std::vector<std::string> members = shown.getMemberNames();
    // prefixes is worked out from the interface's addresses and cannot be set, so describe does
    // not list it.
    members.erase(std::find(members.begin(), members.end(), "prefixes"));
    // getMemberNames returns the names sorted, while describe has an order of its own; sorting
    // makes the two lists comparable.
    std::sort(described.begin(), described.end());
    EXPECT_EQ(described, members);
    // The host part is cleared, 2001:db8::1/64 giving 2001:db8::/64, and the IPv4 and link-local
    // addresses give no prefix.
    EXPECT_EQ(shown["prefixes"], parseJson(R"(["2001:db8::/64"])"));
}

// The pool list shows the stateful range once per /64 of the interface,
// with the active leases of the interface inside it (an ended one and one
// of another interface left out) and the reservations inside it.
TEST_F(Ipv6Test, PoolListShowsTheStatefulRangeOnEveryPrefix)
{
    // The second global address has a /48, yet the pool for it is the /64 that the address lies
    // in, 2001:db8:1::/64.
    root.write("/etc/orva/interfaces", "eth0 0 10.213.0.1/24 2001:db8::1/64 2001:db8:1::1/48 fe80::1/64\n");
    ASSERT_FALSE(callApi(kApi, 1, "set", params(R"({"mode":"stateful","startip":"::100","endip":"::1ff"})")).error);
    // Only the first lease counts. The second has ended, the third is on eth1, and the last,
    // 2001:db8::9:1, is in the prefix but far above ::1ff.
    root.write(kLog, at(3600) + " 00:01:00:01:aa 2001:db8::105 pc eth0\n" + at(-60) +
                         " 00:01:00:01:bb 2001:db8::106 old eth0\n" + at(3600) +
                         " 00:01:00:01:cc 2001:db8::107 other eth1\n" + at(3600) +
                         " 00:01:00:01:dd 2001:db8::9:1 outside eth0\n");
    // The reserved address is in the second prefix, so it must count there and not in the first.
    root.write(kStatic, "dhcp-host=id:00:01:00:01:ee,,[2001:db8:1::110],86400\n");
    const ApiReply reply = callApi("ORVA.Core.Network.DHCPServer.Pool", 1, "list", params("{}"));
    ASSERT_FALSE(reply.error) << reply.body.toStyledString();
    std::vector<std::string> shown;
    // The list holds pools of other kinds too, which are passed over.
    for (const Json::Value& p : reply.body["poolList"]) {
        if (p["kind"] != "dhcpv6")
            continue;
        shown.push_back(p["subnet"].asString() + " " + p["startip"].asString() + "-" + p["endip"].asString() + " " +
                        p["size"].asString() + " " + p["leased"].asString() + " " + p["reserved"].asString() + " " +
                        p["free"].asString());
    }
    // The size counts both ends: 0x1ff - 0x100 + 1 = 256. Free is the size less leased and
    // reserved: 256 - 1 - 0 in the first prefix and 256 - 0 - 1 in the second, 255 each.
    EXPECT_EQ(shown, (std::vector<std::string>{"2001:db8::/64 2001:db8::100-2001:db8::1ff 256 1 0 255",
                                               "2001:db8:1::/64 2001:db8:1::100-2001:db8:1::1ff 256 0 1 255"}))
        << reply.body.toStyledString();
}

} // namespace
