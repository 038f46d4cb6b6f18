// The reservation API: get in versions 1 and 2, and set.
#include "dnsmasq_check.h"
#include "module_test.h"
#include "named_process.h"
#include "subnet_fixture.h"
#include "unit_log.h"

#include <syslog.h>

#include <algorithm>
#include <cstdio>

#include <string>
#include <vector>

using orva_test::callApi;
using orva_test::kStaticHostsFile;
using orva_test::kStaticPlaceholderConf;
using orva_test::kStaticPlaceholderHead;
using orva_test::kStaticPlaceholderInfo;
using orva_test::ModuleTest;
using orva_test::parseJson;

namespace {

// Shared by all the calls in this file; the version and the method travel as separate arguments,
// so one name serves get in versions 1 and 2 as well as set.
const char* const kApi = "ORVA.Core.Network.DHCPServer.Reservation";

// Runs a version 1 set. The argument is spliced into the JSON text unquoted, so it must be one
// complete JSON value, such as "[]" or an array of objects. A test that needs a missing
// "reservationData" has to go through callApi itself.
orva_test::ApiReply setReservations(const std::string& reservationData)
{
    return callApi(kApi, 1, "set", parseJson("{\"reservationData\": " + reservationData + "}"));
}

} // namespace

// Without a static-host file both versions reply with their empty lists.
TEST_F(ModuleTest, GetWithoutStaticFileRepliesEmptyLists)
{
    // "reached" tells that a handler exists for the name, version and method; it is asserted first
    // because the error flag and body of an unreached call prove nothing.
    const auto v1 = callApi(kApi, 1, "get");
    ASSERT_TRUE(v1.reached);
    EXPECT_FALSE(v1.error);
    EXPECT_EQ(v1.body, parseJson(R"({"reservationList": []})"));

    const auto v2 = callApi(kApi, 2, "get");
    EXPECT_FALSE(v2.error);
    EXPECT_EQ(v2.body, parseJson(R"({"reservationList": {"ipv4": [], "ipv6": []}})"));
    // Reading must not create the file as a side effect: a missing file and an empty list look the
    // same to the caller.
    EXPECT_FALSE(root.exists(kStaticHostsFile));
}

// Version 1 lists the IPv4 reservations under "mac"; version 2 both families
// under "clid"; the address alone picks the list, and lines that do not
// decode or hold no address are left out.
TEST_F(ModuleTest, GetListsReservationsByAddressFamily)
{
    // The blank line, pc3 (no address field) and pc4 (an address that does not parse) must vanish
    // from both lists without stopping the reading of later lines. The last line has neither a
    // lease field nor a newline and still counts. pc5 has an "id:" client but an IPv4 address in
    // brackets, so it shows that the address decides the family, not the brackets or the form of
    // the client.
    root.write(kStaticHostsFile, "dhcp-host=aa:bb:cc:dd:ee:ff,pc1,192.168.1.10,86400\n"
                                 "\n"
                                 "dhcp-host=id:00:01:00:01:aa:bb,pc2,[2001:db8::10],86400\n"
                                 "dhcp-host=aa:bb:cc:dd:ee:01,pc3\n"
                                 "dhcp-host=aa:bb:cc:dd:ee:02,pc4,not-an-address,86400\n"
                                 "dhcp-host=11:22:33:44:55:66,,192.168.1.11,86400\n"
                                 "dhcp-host=id:00:01:00:01:aa:bb:cc:dd:ee,pc5,[192.168.1.12],86400\n"
                                 "dhcp-host=id:00:02,,[2001:db8::11]");
    // The "id:" prefix and the brackets are gone from the reply. pc5 was written with nine
    // identifier bytes and comes back with seven, 20 characters of text, so a long identifier does
    // not survive this listing whole. An empty host name stays in the reply as "".
    const Json::Value v1 = parseJson(R"({"reservationList": [
        {"mac": "aa:bb:cc:dd:ee:ff", "ip": "192.168.1.10", "hostname": "pc1"},
        {"mac": "11:22:33:44:55:66", "ip": "192.168.1.11", "hostname": ""},
        {"mac": "00:01:00:01:aa:bb:cc", "ip": "192.168.1.12", "hostname": "pc5"}]})");
    // The same three IPv4 entries as in version 1, with only the key renamed, followed by the two
    // that version 1 leaves out. The shortened identifier of pc5 is the same here.
    const Json::Value v2 = parseJson(R"({"reservationList": {
        "ipv4": [
          {"clid": "aa:bb:cc:dd:ee:ff", "ip": "192.168.1.10", "hostname": "pc1"},
          {"clid": "11:22:33:44:55:66", "ip": "192.168.1.11", "hostname": ""},
          {"clid": "00:01:00:01:aa:bb:cc", "ip": "192.168.1.12", "hostname": "pc5"}],
        "ipv6": [
          {"clid": "00:01:00:01:aa:bb", "ip": "2001:db8::10", "hostname": "pc2"},
          {"clid": "00:02", "ip": "2001:db8::11", "hostname": ""}]}})");
    // Request parameters make no difference.
    for (const char* params : {"{}", R"({"reservationData": 5, "ifname": "eth0"})"}) {
        SCOPED_TRACE(params);
        const auto r1 = callApi(kApi, 1, "get", parseJson(params));
        EXPECT_FALSE(r1.error);
        EXPECT_EQ(r1.replies, 1);
        // JSON arrays compare element by element, so this also pins the order of the file's lines;
        // the order of members inside an object does not matter.
        EXPECT_EQ(r1.body, v1) << r1.body.toStyledString();
        const auto r2 = callApi(kApi, 2, "get", parseJson(params));
        EXPECT_FALSE(r2.error);
        EXPECT_EQ(r2.body, v2) << r2.body.toStyledString();
    }
}

// There is no version 2 of set, and no version after 3.
TEST_F(ModuleTest, SetExistsInVersionOneOnly)
{
    EXPECT_FALSE(callApi(kApi, 2, "set", parseJson(R"({"reservationData": []})")).reached);
    EXPECT_FALSE(callApi(kApi, 4, "get").reached);
}

// A set replaces the file with one host line per element in request order,
// copies them into the static-host placeholder, restarts the service once, and
// a get returns them.
TEST_F(ModuleTest, SetStoresHostLinesAndGetReturnsThem)
{
    // Has to be in place before the set, since it records the runs that are counted below.
    root.installRecordingNetworkScript();
    // An entry that the request does not contain; it would still be in the file if a set appended
    // or merged instead of replacing.
    root.write(kStaticHostsFile, "dhcp-host=66:55:44:33:22:11,old,10.0.0.1,86400\n");
    // The third element carries both client members, and "mac" wins over "clid"; it also lacks a
    // host name. The first and fourth share a MAC with different IPv4 addresses, and the second
    // and fifth share an IPv6 address. Both are allowed: just a repeated IPv4 address is refused.
    const auto reply = setReservations(R"([
        {"mac": "aa:bb:cc:dd:ee:ff", "ip": "192.168.1.10", "hostname": "pc1"},
        {"clid": "00:01:00:01:aa:bb", "ip": "2001:db8::10", "hostname": "pc2"},
        {"mac": "AA:BB:CC:DD:EE:01", "clid": "00:09", "ip": "192.168.1.11"},
        {"mac": "aa:bb:cc:dd:ee:ff", "ip": "192.168.1.12", "hostname": "pc1"},
        {"clid": "00:02", "ip": "2001:db8::10", "hostname": ""}])");
    EXPECT_FALSE(reply.error) << orva_test::logText();
    EXPECT_EQ(reply.replies, 1);
    EXPECT_TRUE(reply.body.isNull());

    // A "mac" is written bare and in the letter case it came in, a "clid" gets the "id:" prefix,
    // and an IPv6 address gets brackets. A missing and an empty host name both leave an empty
    // field between two commas, which keeps the address in third place for the reader.
    const std::string hostLines = "dhcp-host=aa:bb:cc:dd:ee:ff,pc1,192.168.1.10,86400\n"
                                  "dhcp-host=id:00:01:00:01:aa:bb,pc2,[2001:db8::10],86400\n"
                                  "dhcp-host=AA:BB:CC:DD:EE:01,,192.168.1.11,86400\n"
                                  "dhcp-host=aa:bb:cc:dd:ee:ff,pc1,192.168.1.12,86400\n"
                                  "dhcp-host=id:00:02,,[2001:db8::10],86400\n";
    EXPECT_EQ(root.read(kStaticHostsFile), hostLines);
    // The placeholder is its fixed head followed by the very bytes of the static-host file, so the
    // two files cannot disagree about a reservation.
    EXPECT_EQ(root.read(kStaticPlaceholderConf), kStaticPlaceholderHead + hostLines);
    EXPECT_EQ(root.read(kStaticPlaceholderInfo), "enable=\"yes\"\n");
    // One run for five elements: the restart belongs to the request, not to the element.
    EXPECT_EQ(root.networkScriptRuns(), 1);
    EXPECT_EQ(root.read("/etc/rc.network.runs"), "nat-restart-dhcp\n");

    // Three of the five stored elements are IPv4, and they keep their request order although IPv6
    // ones stood between them.
    EXPECT_EQ(callApi(kApi, 1, "get").body, parseJson(R"({"reservationList": [
        {"mac": "aa:bb:cc:dd:ee:ff", "ip": "192.168.1.10", "hostname": "pc1"},
        {"mac": "AA:BB:CC:DD:EE:01", "ip": "192.168.1.11", "hostname": ""},
        {"mac": "aa:bb:cc:dd:ee:ff", "ip": "192.168.1.12", "hostname": "pc1"}]})"));
    EXPECT_EQ(callApi(kApi, 2, "get").body, parseJson(R"({"reservationList": {
        "ipv4": [
          {"clid": "aa:bb:cc:dd:ee:ff", "ip": "192.168.1.10", "hostname": "pc1"},
          {"clid": "AA:BB:CC:DD:EE:01", "ip": "192.168.1.11", "hostname": ""},
          {"clid": "aa:bb:cc:dd:ee:ff", "ip": "192.168.1.12", "hostname": "pc1"}],
        "ipv6": [
          {"clid": "00:01:00:01:aa:bb", "ip": "2001:db8::10", "hostname": "pc2"},
          {"clid": "00:02", "ip": "2001:db8::10", "hostname": ""}]}})"));
}

// An empty list removes every reservation: no static-host file, a placeholder
// with only its four lines, and a restart.
TEST_F(ModuleTest, SetWithEmptyListRemovesTheStaticFile)
{
    root.installRecordingNetworkScript();
    root.write(kStaticHostsFile, "dhcp-host=aa:bb:cc:dd:ee:ff,pc1,192.168.1.10,86400\n");
    // The placeholder starts out with the old host line, so the check below fails if the set
    // removes the static-host file but leaves the placeholder as it was.
    root.write(kStaticPlaceholderConf,
               kStaticPlaceholderHead + "dhcp-host=aa:bb:cc:dd:ee:ff,pc1,192.168.1.10,86400\n");
    const auto reply = setReservations("[]");
    EXPECT_FALSE(reply.error);
    EXPECT_TRUE(reply.body.isNull());
    // The file is gone rather than left with no lines, which is the same state as before any
    // reservation was made.
    EXPECT_FALSE(root.exists(kStaticHostsFile));
    EXPECT_EQ(root.read(kStaticPlaceholderConf), kStaticPlaceholderHead);
    EXPECT_EQ(root.networkScriptRuns(), 1);
    EXPECT_EQ(callApi(kApi, 2, "get").body, parseJson(R"({"reservationList": {"ipv4": [], "ipv6": []}})"));
}

// Every refused request gets 4302 with a null body and changes nothing: the
// previous static-host file stays byte for byte, the placeholder is not
// regenerated and the service is not restarted. Each case carries the log text
// it must give ("" for none).
TEST_F(ModuleTest, SetRefusesBadRequestsAndKeepsThePreviousReservations)
{
    // "params" is the complete parameter object, not just the list, because the first cases are
    // wrong at that outer level.
    struct Case {
        const char* params;
        const char* log;
    };
    // Builds "00" plus 330 times ":00", 992 characters. The host line around it adds 13 for
    // "dhcp-host=id:" and 22 for ",,[2001:db8::10],86400", giving 1027, four more than the limit.
    // The identifier itself is well formed, so the length alone causes the refusal.
    const std::string longClid = [] {
        std::string id = "00";
        while (id.size() < 990)
            id += ":00";
        return id;
    }();
    // Kept in a named string because the table below stores a bare pointer to its text; it must
    // outlive the loop over the cases.
    const std::string tooLong = "{\"reservationData\": [{\"clid\": \"" + longClid + "\", \"ip\": \"2001:db8::10\"}]}";
    const Case cases[] = {
        // Refused as the request's parameter.
        {"{}", "bad reservation data"},
        {R"({"reservationData": {"mac": "aa:bb:cc:dd:ee:ff", "ip": "192.168.1.10"}})", "bad reservation data"},
        {R"({"reservationData": "[]"})", "bad reservation data"},
        // Refused for the client member, which "mac" wins when present.
        {R"({"reservationData": [5]})", "Bad client identifier"},
        {R"({"reservationData": [{"ip": "192.168.1.10"}]})", "Bad client identifier"},
        {R"({"reservationData": [{"mac": "", "clid": "00:01", "ip": "2001:db8::10"}]})", "Bad client identifier"},
        {R"({"reservationData": [{"mac": 7, "ip": "192.168.1.10"}]})", "Bad client identifier"},
        {R"({"reservationData": [{"mac": null, "clid": "00:01", "ip": "2001:db8::10"}]})", "Bad client identifier"},
        {R"({"reservationData": [{"mac": "aa:bb:cc:dd:ee:ff\n", "ip": "192.168.1.10"}]})", "Bad client identifier"},
        {R"({"reservationData": [{"clid": "00:01\r", "ip": "2001:db8::10"}]})", "Bad client identifier"},
        {R"({"reservationData": [{"mac": "aa:bb:cc:dd:ee:ff,ignore", "ip": "192.168.1.10"}]})",
         "Bad client identifier"},
        {R"({"reservationData": [{"clid": "00:01=x", "ip": "2001:db8::10"}]})", "Bad client identifier"},
        // Refused for "ip" or "hostname", without a log line.
        {R"({"reservationData": [{"mac": "aa:bb:cc:dd:ee:ff"}]})", ""},
        {R"({"reservationData": [{"mac": "aa:bb:cc:dd:ee:ff", "ip": ""}]})", ""},
        {R"({"reservationData": [{"mac": "aa:bb:cc:dd:ee:ff", "ip": 3232235786}]})", ""},
        {R"({"reservationData": [{"mac": "aa:bb:cc:dd:ee:ff", "ip": "192.168.1.10\n"}]})", ""},
        {R"({"reservationData": [{"mac": "aa:bb:cc:dd:ee:ff", "ip": "192.168.1.10,tag:x"}]})", ""},
        {R"({"reservationData": [{"mac": "aa:bb:cc:dd:ee:ff", "ip": "192.168.1.10", "hostname": 12}]})", ""},
        {R"({"reservationData": [{"mac": "aa:bb:cc:dd:ee:ff", "ip": "192.168.1.10", "hostname": null}]})", ""},
        {R"({"reservationData": [{"mac": "aa:bb:cc:dd:ee:ff", "ip": "192.168.1.10", "hostname": "a\nb"}]})", ""},
        {R"({"reservationData": [{"mac": "aa:bb:cc:dd:ee:ff", "ip": "192.168.1.10", "hostname": "pc,ignore"}]})", ""},
        {R"({"reservationData": [{"mac": "aa:bb:cc:dd:ee:ff", "ip": "192.168.1.10", "hostname": "a=b"}]})", ""},
        // Refused for values that dnsmasq refuses or reads as something else.
        {R"({"reservationData": [{"mac": "notamac", "ip": "192.168.1.10"}]})",
         "reservationData[0]: \"notamac\" is no MAC address"},
        {R"({"reservationData": [{"mac": "zz:zz:zz:zz:zz:zz", "ip": "192.168.1.10"}]})",
         "reservationData[0]: \"zz:zz:zz:zz:zz:zz\" is no MAC address"},
        {R"({"reservationData": [{"clid": "xyz", "ip": "2001:db8::10"}]})",
         "reservationData[0]: \"xyz\" is no client identifier of hex bytes"},
        {R"({"reservationData": [{"clid": "*", "ip": "2001:db8::10"}]})",
         "reservationData[0]: \"*\" is no client identifier of hex bytes"},
        {R"({"reservationData": [{"mac": "aa:bb:cc:dd:ee:ff", "ip": "2001:db8::10"}]})",
         "reservationData[0]: \"2001:db8::10\" is no IPv4 address"},
        {R"({"reservationData": [{"mac": "aa:bb:cc:dd:ee:ff", "ip": "192.168.1.010"}]})",
         "reservationData[0]: \"192.168.1.010\" is no IPv4 address"},
        {R"({"reservationData": [{"clid": "00:01", "ip": "192.168.1.10"}]})",
         "reservationData[0]: \"192.168.1.10\" is no IPv6 address"},
        {R"({"reservationData": [{"clid": "00:01", "ip": "fe80::1%eth0"}]})",
         "reservationData[0]: \"fe80::1%eth0\" is no IPv6 address"},
        {R"({"reservationData": [{"mac": "aa:bb:cc:dd:ee:ff", "ip": "192.168.1.10", "hostname": "ignore"}]})",
         "reservationData[0]: \"ignore\" is no host name that dnsmasq takes"},
        {R"({"reservationData": [{"mac": "aa:bb:cc:dd:ee:ff", "ip": "192.168.1.10", "hostname": "600"}]})",
         "reservationData[0]: \"600\" is no host name that dnsmasq takes"},
        {R"({"reservationData": [{"mac": "aa:bb:cc:dd:ee:ff", "ip": "192.168.1.10", "hostname": "my pc"}]})",
         "reservationData[0]: \"my pc\" is no host name that dnsmasq takes"},
        {R"({"reservationData": [{"mac": "aa:bb:cc:dd:ee:ff", "ip": "192.168.1.10", "hostname": "-pc"}]})",
         "reservationData[0]: \"-pc\" is no host name that dnsmasq takes"},
        {tooLong.c_str(), "reservationData[0]: host line longer than 1023 characters"},
        // One IPv4 address reserved twice, for two clients or for the same one.
        {R"({"reservationData": [{"mac": "aa:bb:cc:dd:ee:ff", "ip": "192.168.1.10"},
                                 {"mac": "aa:bb:cc:dd:ee:01", "ip": "192.168.1.10"}]})",
         "reservationData[1]: IPv4 address 192.168.1.10 is reserved twice"},
        {R"({"reservationData": [{"mac": "aa:bb:cc:dd:ee:ff", "ip": "192.168.1.10", "hostname": "pc1"},
                                 {"mac": "aa:bb:cc:dd:ee:ff", "ip": "192.168.1.10", "hostname": "pc1"}]})",
         "reservationData[1]: IPv4 address 192.168.1.10 is reserved twice"},
        // A bad element after good ones: nothing of the list is written.
        {R"({"reservationData": [{"mac": "aa:bb:cc:dd:ee:ff", "ip": "192.168.1.10"},
                                 {"clid": "00:01", "ip": "2001:db8::10"},
                                 {"mac": "", "ip": "192.168.1.11"}]})",
         "Bad client identifier"},
    };
    // Its client and address occur in none of the cases, so no refusal can come from a clash with
    // what is already stored.
    const std::string previous = "dhcp-host=66:55:44:33:22:11,old,10.0.0.1,86400\n";
    const std::string placeholder = kStaticPlaceholderHead + previous;
    // Installed once for the whole loop, so the count checked after it covers all the cases
    // together.
    root.installRecordingNetworkScript();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.params);
        // The number of log entries is checked per case, so entries of the case before must be
        // gone.
        orva_test::clearLog();
        // Both files are written anew for each case, so one that wrongly changes them fails alone
        // and does not spoil the cases after it.
        root.write(kStaticHostsFile, previous);
        root.write(kStaticPlaceholderConf, placeholder);
        const auto reply = callApi(kApi, 1, "set", parseJson(c.params));
        EXPECT_TRUE(reply.error);
        EXPECT_EQ(reply.code, 4302);
        EXPECT_EQ(reply.replies, 1);
        // These refusals tell the caller nothing but the code; the reason is found in the log,
        // where there is one. The refusal for too many reservations differs and fills "desc".
        EXPECT_TRUE(reply.body.isNull()) << reply.body.toStyledString();
        EXPECT_EQ(root.read(kStaticHostsFile), previous);
        EXPECT_EQ(root.read(kStaticPlaceholderConf), placeholder);
        if (*c.log == '\0') {
            EXPECT_TRUE(orva_test::capturedLog().empty()) << orva_test::logText();
        } else {
            // Exactly one entry in total, and it is the expected one: checking ends at the first
            // fault instead of reporting further ones for the same request.
            EXPECT_EQ(orva_test::capturedLog().size(), 1u) << orva_test::logText();
            EXPECT_EQ(orva_test::countUnitMessages(LOG_ERR, "dhcp_base", c.log), 1) << orva_test::logText();
        }
    }
    EXPECT_EQ(root.networkScriptRuns(), 0);
    // The directory holds just the two files seeded above, so no refused request left a temporary
    // file or an .info for the placeholder behind.
    EXPECT_EQ(root.list("/etc/dhcpd"), (std::vector<std::string>{"dhcpd-static-static.conf", "dhcpdStatic.ori"}));
}

// A static-host file that cannot be replaced is an operation failure, not a
// success: 4300 with a null body, no restart.
TEST_F(ModuleTest, SetReportsAStaticFileThatCannotBeWritten)
{
    root.installRecordingNetworkScript();
    // A directory in the file's place: neither a rename nor a remove takes it.
    root.write(std::string(kStaticHostsFile) + "/keep", "x");
    // The two requests take different paths, one replacing the file and the other removing it, and
    // both must end in the same error and log text.
    for (const char* data : {R"([{"mac": "aa:bb:cc:dd:ee:ff", "ip": "192.168.1.10"}])", "[]"}) {
        SCOPED_TRACE(data);
        orva_test::clearLog();
        const auto reply = setReservations(data);
        EXPECT_TRUE(reply.error);
        // The request itself is good, so the code is 4300 and not the 4302 of a refused parameter.
        EXPECT_EQ(reply.code, 4300);
        EXPECT_TRUE(reply.body.isNull());
        EXPECT_EQ(orva_test::countUnitMessages(LOG_ERR, "dhcp_base", "Cannot write /etc/dhcpd/dhcpdStatic.ori"), 1)
            << orva_test::logText();
    }
    EXPECT_EQ(root.read(std::string(kStaticHostsFile) + "/keep"), "x");
    EXPECT_EQ(root.networkScriptRuns(), 0);
    // The placeholder is not made when the static-host file fails, so the file has to be settled
    // first; in the other order dnsmasq could be given reservations that a get does not list.
    EXPECT_FALSE(root.exists(kStaticPlaceholderConf));
}

// Whatever a successful set writes, dnsmasq accepts the static-host
// placeholder: values at the edges of what the checks let through.
TEST_F(ModuleTest, DnsmasqAcceptsThePlaceholderAfterASet)
{
    ORVA_SKIP_WITHOUT_DNSMASQ();
    // No test runs "named" meanwhile: the restart decides the DNS placeholder.
    const orva_test::NamedProcess noNamed;
    root.installRecordingNetworkScript();

    // A client identifier and a host name that make the host line exactly 1023
    // characters long.
    const std::string prefix = "dhcp-host=id:";
    std::string longClid = "00";
    while (prefix.size() + longClid.size() + 3 + 30 <= 1023)
        longClid += ":ab";
    const std::string tail = ",[2001:db8::20],86400";
    const std::string longHost(1023 - prefix.size() - longClid.size() - 1 - tail.size(), 'h');
    const std::string longLine = prefix + longClid + "," + longHost + tail;
    ASSERT_EQ(longLine.size(), 1023u);

    const std::string longName = std::string(63, 'a') + "." + std::string(63, 'b') + "." + std::string(63, 'c') +
                                 "." + std::string(61, 'd');
    const auto reply = setReservations(R"([
        {"mac": "aa:bb:cc:dd:ee:ff", "ip": "192.168.1.10", "hostname": "pc1"},
        {"mac": "aa:bb:cc:dd:ee:ff", "ip": "192.168.1.11", "hostname": "pc1"},
        {"mac": "AA:BB:CC:DD:EE:01", "ip": "192.168.1.12"},
        {"mac": "aa:bb:cc:dd:ee:02", "ip": "0.0.0.0", "hostname": "PC_2-b.example.com"},
        {"mac": "aa:bb:cc:dd:ee:03", "ip": "192.168.1.13", "hostname": "12.example"},
        {"mac": "aa:bb:cc:dd:ee:04", "ip": "192.168.1.14", "hostname": "pc-"},
        {"mac": "aa:bb:cc:dd:ee:05", "ip": "192.168.1.15", "hostname": ")" +
                                       longName + R"("},
        {"clid": "00:01:00:01:aa:bb", "ip": "2001:db8::10", "hostname": "pc2"},
        {"clid": "00:02", "ip": "2001:db8::10"},
        {"clid": "00:01:00:01:aa:bb", "ip": "::ffff:192.168.1.10"},
        {"clid": ")" + longClid + R"(", "ip": "2001:db8::20", "hostname": ")" +
                                       longHost + R"("}])");
    ASSERT_FALSE(reply.error) << orva_test::logText();
    ASSERT_NE(root.read(kStaticHostsFile).find(longLine + "\n"), std::string::npos);

    // Every fragment that the network script would hand to dnsmasq.
    EXPECT_EQ(orva_test::dhcpdFragments(root), std::vector<std::string>{root.path(kStaticPlaceholderConf)});
    EXPECT_EQ(orva_test::dnsmasqRefusal(orva_test::dhcpdFragments(root)), "");
}

// The placeholder that the refused duplicate would have produced is one that
// dnsmasq refuses: the check guards a real failure.
TEST_F(ModuleTest, DnsmasqRefusesTwoHostLinesForOneIPv4Address)
{
    ORVA_SKIP_WITHOUT_DNSMASQ();
    // Written directly, since a set refuses such a list. The clients and names differ, which
    // leaves the shared address as the sole conflict.
    root.write(kStaticPlaceholderConf, kStaticPlaceholderHead +
                                           "dhcp-host=aa:bb:cc:dd:ee:ff,pc1,192.168.1.10,86400\n"
                                           "dhcp-host=aa:bb:cc:dd:ee:01,pc2,192.168.1.10,86400\n");
    const std::string refusal = orva_test::dnsmasqRefusal({root.path(kStaticPlaceholderConf)});
    // Matching dnsmasq's own words matters: any non-empty refusal would also come from an
    // unrelated fault in the fragment.
    EXPECT_NE(refusal.find("duplicate dhcp-host IP address 192.168.1.10"), std::string::npos) << refusal;
}

// A list of 10000 reservations is stored and taken by dnsmasq; one more is
// refused with the limit in "desc" and nothing changes.
TEST_F(ModuleTest, SetTakesAtMostTenThousandReservations)
{
    root.installRecordingNetworkScript();
    std::string data = "[";
    // One growing list serves both requests: at 10000 it is stored, and one turn later it is sent
    // again with one more element. The order matters, because the checks after the loop must find
    // the stored list untouched by the refused one.
    for (int i = 1; i <= 10001; ++i) {
        char entry[96];
        // The two low bytes of i make both the MAC and the address: 258 gives 02:00:00:00:01:02
        // and 10.0.1.2. They stay distinct up to 65535, so the duplicate check cannot be what
        // refuses the list. An entry takes at most 51 characters and fits the buffer.
        snprintf(entry, sizeof(entry), "%s{\"mac\": \"02:00:00:00:%02x:%02x\", \"ip\": \"10.0.%d.%d\"}",
                 i > 1 ? "," : "", (i >> 8) & 255, i & 255, (i >> 8) & 255, i & 255);
        if (i == 10001) {
            const std::string full = data + entry + "]";
            const auto refused = setReservations(full);
            EXPECT_EQ(refused.code, 4302);
            // Here the reply body explains the refusal, unlike the null body of the other refused
            // sets.
            EXPECT_EQ(refused.body["desc"],
                      "reservationData holds more than 10000 reservations, the most the list may have");
            break;
        }
        data += entry;
        if (i == 10000) {
            const auto stored = setReservations(data + "]");
            // Stops the test at once, as the limit and the file checks mean nothing if the full
            // list was not stored.
            ASSERT_FALSE(stored.error) << stored.body.toStyledString();
        }
    }
    const std::string hosts = root.read(kStaticHostsFile);
    // One newline per host line, so this counts the reservations; 10001 or 0 would show that the
    // refused request got through to the file.
    EXPECT_EQ(std::count(hosts.begin(), hosts.end(), '\n'), 10000);
    // The single run belongs to the stored list; the refused one adds none.
    EXPECT_EQ(root.networkScriptRuns(), 1);
    // A condition instead of a skip at the top, so the limit is still tested where dnsmasq is not
    // installed.
    if (!orva_test::dnsmasqProgram().empty()) {
        EXPECT_EQ(orva_test::dnsmasqRefusal({root.path(kStaticPlaceholderConf)}), "");
    }
}
