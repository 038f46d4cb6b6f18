// The API table: the thirteen original rows in their order, the rows added
// after them, the closing null row; each of the thirteen reaching the
// handler of its method and version (told apart by what each one does on
// one appliance), and requests outside the table reaching no handler.
#include "module_test.h"
#include "subnet_fixture.h"

#include "api/api_table.h"

#include <cstring>
#include <functional>

namespace {

using orva_test::callApi;
using orva_test::ModuleTest;
using orva_test::parseJson;
using orva_test::TestRoot;

// Checks the API table against a hand-kept list of api, version and method, then sends requests
// through callApi to see what answers. The list drives the walk over the table and the error sweep
// in a loop, while the behaviour cases and the bad "ifname" loop pick rows by index, so an entry's
// position is part of its meaning. The behaviour cases build a new root for each row, so a file
// written by one cannot colour the reply of the next. The later tests use the single root of their
// fixture instead.
struct Row {
    const char* api;
    int version;
    const char* method;
};

// The table is compared with this list index by index, so a row added to the table needs its entry
// here at the same place. The tests below also pick rows by number: kRows[6] is the version 1
// reservation write, and an entry inserted before it would pair its parameters with another
// handler. Each version is a row of its own, and the versions of one api may differ in their
// methods: Reservation has "get" in 1, 2 and 3, but "set" only in 1 and 3.
const Row kRows[] = {
    {"ORVA.Core.Network.DHCPServer", 1, "get"},
    {"ORVA.Core.Network.DHCPServer", 1, "set"},
    {"ORVA.Core.Network.DHCPServer.WPAD", 1, "get"},
    {"ORVA.Core.Network.DHCPServer.WPAD", 1, "set"},
    {"ORVA.Core.Network.DHCPServer.Reservation", 1, "get"},
    {"ORVA.Core.Network.DHCPServer.Reservation", 2, "get"},
    {"ORVA.Core.Network.DHCPServer.Reservation", 1, "set"},
    {"ORVA.Core.Network.DHCPServer.PXE", 1, "get"},
    {"ORVA.Core.Network.DHCPServer.PXE", 1, "set"},
    {"ORVA.Core.Network.DHCPServer.PXE", 1, "list"},
    {"ORVA.Core.Network.DHCPServer.PXE", 2, "list"},
    {"ORVA.Core.Network.DHCPServer.ClientList", 1, "list"},
    {"ORVA.Core.Network.DHCPServer.ClientList", 2, "list"},
    // Added after the thirteen, which keep their places.
    {"ORVA.Core.Network.DHCPServer.Interface", 1, "list"},
    {"ORVA.Core.Network.DHCPServer.Lease", 1, "list"},
    {"ORVA.Core.Network.DHCPServer.Lease", 1, "release"},
    {"ORVA.Core.Network.DHCPServer.Lease", 1, "reserve"},
    {"ORVA.Core.Network.DHCPServer.Pool", 1, "list"},
    {"ORVA.Core.Network.DHCPServer", 1, "check"},
    {"ORVA.Core.Network.DHCPServer.Reservation", 1, "check"},
    {"ORVA.Core.Network.DHCPServer.PXE", 1, "check"},
    {"ORVA.Core.Network.DHCPServer.Revision", 1, "get"},
    {"ORVA.Core.Network.DHCPServer.SwitchedOff", 1, "get"},
    {"ORVA.Core.Network.DHCPServer.IPv6", 1, "get"},
    {"ORVA.Core.Network.DHCPServer.IPv6", 1, "set"},
    {"ORVA.Core.Network.DHCPServer.IPv6", 1, "check"},
    {"ORVA.Core.Network.DHCPServer.IPv6", 1, "describe"},
    {"ORVA.Core.Network.DHCPServer.LeaseHistory", 1, "list"},
    {"ORVA.Core.Network.DHCPServer.LeaseHistory", 1, "lastseen"},
    {"ORVA.Core.Network.DHCPServer.LeaseHistory", 1, "offline"},
    {"ORVA.Core.Network.DHCPServer.History", 1, "list"},
    {"ORVA.Core.Network.DHCPServer.History", 1, "get"},
    {"ORVA.Core.Network.DHCPServer.History", 1, "revert"},
    {"ORVA.Core.Network.DHCPServer.Option", 1, "get"},
    {"ORVA.Core.Network.DHCPServer.Option", 1, "set"},
    {"ORVA.Core.Network.DHCPServer.Option", 1, "check"},
    {"ORVA.Core.Network.DHCPServer.Option", 1, "describe"},
    {"ORVA.Core.Network.DHCPServer.Backup", 1, "get"},
    {"ORVA.Core.Network.DHCPServer.Backup", 1, "check"},
    {"ORVA.Core.Network.DHCPServer.Backup", 1, "restore"},
    {"ORVA.Core.Network.DHCPServer.Reservation", 3, "get"},
    {"ORVA.Core.Network.DHCPServer.Reservation", 3, "set"},
    {"ORVA.Core.Network.DHCPServer.Reservation", 3, "check"},
    {"ORVA.Core.Network.DHCPServer", 2, "get"},
    {"ORVA.Core.Network.DHCPServer", 2, "set"},
    {"ORVA.Core.Network.DHCPServer", 2, "check"},
    {"ORVA.Core.Network.DHCPServer", 2, "describe"},
    {"ORVA.Core.Network.DHCPServer.NetworkBoot", 1, "get"},
    {"ORVA.Core.Network.DHCPServer.NetworkBoot", 1, "set"},
    {"ORVA.Core.Network.DHCPServer.NetworkBoot", 1, "check"},
    {"ORVA.Core.Network.DHCPServer.NetworkBoot", 1, "describe"},
    {"ORVA.Core.Network.DHCPServer.DNS", 1, "get"},
};
// A fixed number, not derived from kRows: rows appended to the list leave it alone, and the
// static_assert below holds the behaviour cases to it.
constexpr size_t kOriginalRows = 13;

// Builds the trace label, for example "ORVA.Core.Network.DHCPServer 1 get". In a loop each failure
// points at the same source line, so the label is what tells the rows apart. The row's api and
// method must not be null, which rules out the closing row of the table.
std::string rowName(const Row& r)
{
    // The first operand has to be a std::string: adding a literal to a plain char pointer would
    // not concatenate.
    return std::string(r.api) + " " + std::to_string(r.version) + " " + r.method;
}

// The thirteen rows come first, in their order, the added ones after them;
// the walk that every caller does ends at a row whose members are all null.
TEST(ApiTable, HoldsTheThirteenRowsThenTheAddedOnesThenTheNullRow)
{
    // Pointers are compared here, so the accessor has to hand out gTable itself; a copy with equal
    // rows would fail.
    const API_TABLE_ROW* table = GetAPITable();
    ASSERT_EQ(table, gTable);
    size_t served = 0;
    // The table carries no length, so the null api is the only end mark. Without it this loop
    // would read past the array.
    while (table[served].api != nullptr)
        ++served;
    // Fatal on purpose: the loop below indexes both arrays up to served, and a table longer than
    // the list would make it read beyond kRows.
    ASSERT_EQ(served, sizeof(kRows) / sizeof(kRows[0]));
    for (size_t i = 0; i < served; ++i) {
        SCOPED_TRACE(rowName(kRows[i]));
        // STREQ compares the characters; EXPECT_EQ on two char pointers would compare addresses
        // and could fail for equal names.
        EXPECT_STREQ(table[i].api, kRows[i].api);
        EXPECT_EQ(table[i].version, kRows[i].version);
        EXPECT_STREQ(table[i].method, kRows[i].method);
        EXPECT_NE(table[i].handler, nullptr);
    }
    // served is now the index of the closing row. Its null api ended the walk, so just the other
    // three members are left to check.
    EXPECT_EQ(table[served].version, 0);
    EXPECT_EQ(table[served].method, nullptr);
    EXPECT_EQ(table[served].handler, nullptr);
}

// One appliance: eth0 with the worked example's subnet, an IPv4 and an IPv6
// reservation, both leased, the server switched on.
void writeAppliance(const TestRoot& root)
{
    root.setInterfaces({{"eth0", 0}});
    // Counts the restarts, which the settings write case reads back through networkScriptRuns.
    root.installRecordingNetworkScript();
    root.write(orva_test::subnetConfFile("eth0", "eth00"), orva_test::kExampleSubnetConf);
    root.write(orva_test::subnetInfoFile("eth0", "eth00"), orva_test::kEnabledInfo);
    // The first line names its client by MAC, the second by a client id with the "id:" prefix and
    // an address in brackets. The version 2 replies below give that id and address without prefix
    // and brackets, and the version 1 replies leave the second client out.
    root.write(orva_test::kStaticHostsFile, "dhcp-host=aa:aa:aa:aa:aa:01,res,192.168.1.5,86400\n"
                                            "dhcp-host=id:00:01:00:01:aa:03,v6,[2001:db8::3],86400\n");
    // The leading 0 is the expiry of a lease that never ends, which the client lists below show as
    // "unlimited".
    root.write("/etc/dhcpd/dhcpd-leases.log", "0 aa:aa:aa:aa:aa:01 192.168.1.5 res eth0\n"
                                              "0 00:01:00:01:aa:03 2001:db8::3 v6 eth0\n");
    root.write("/etc/dhcpd/dhcpd.conf.leases", "");
    root.write("/etc/dhcpd/dhcpd.info", "enable=\"yes\"\n");
}

// Each of the thirteen, called on that appliance, does its own handler's
// work (the added rows have tests of their own): the versions differ where
// the two forms differ (IPv6 only in version 2, the list wrapped in an
// object), and each write leaves its own file.
TEST(ApiTable, EachOriginalRowDoesItsOwnHandlersWork)
{
    // The check gets the root as well as the reply, because a successful write answers null and
    // can be told only by the file it leaves.
    struct Case {
        Row row;
        const char* params;
        std::function<void(const orva_test::ApiReply&, const TestRoot&)> check;
    };
    // The entries follow the order of kRows. The parameters are JSON text, parsed just before the
    // call.
    const Case cases[] = {
        {kRows[0], R"({"ifname": "eth0"})",
         [](const orva_test::ApiReply& r, const TestRoot&) {
             // Indexing a const JSON object by a missing name gives null, whose size is 0, so a
             // reply without the list fails here with the body printed.
             EXPECT_EQ(r.body["subnetList"].size(), 1u) << r.body;
             EXPECT_EQ(r.body["subnetList"][0]["startip"], "192.168.1.100") << r.body;
         }},
        {kRows[1],
         R"({"ifname": "eth0", "enable": true, "leasetime": 60, "pdns": "192.168.7.1", "sdns": "", "domain": "",
             "subnetData": [{"activated": true, "startip": "192.168.7.100", "endip": "192.168.7.200",
                             "netmask": "255.255.255.0", "gateway": "192.168.7.1"}]})",
         [](const orva_test::ApiReply& r, const TestRoot& root) {
             EXPECT_TRUE(r.body.isNull()) << r.body;
             EXPECT_NE(root.read(orva_test::subnetConfFile("eth0", "eth00")).find("192.168.7.100"),
                       std::string::npos);
             // The root is new for this case, so the count starts at zero and 1 means one restart
             // for the whole write.
             EXPECT_EQ(root.networkScriptRuns(), 1);
         }},
        {kRows[2], R"({"ifname": "eth0"})",
         [](const orva_test::ApiReply& r, const TestRoot&) {
             // The appliance has no WPAD file: the read answers with the off state and an empty
             // url, not with an error.
             EXPECT_EQ(r.body, parseJson(R"({"enable": false, "url": ""})"));
         }},
        {kRows[3], R"({"ifname": "eth0", "enable": true, "url": "http://wpad.lan/wpad.dat"})",
         [](const orva_test::ApiReply& r, const TestRoot& root) {
             EXPECT_TRUE(r.body.isNull()) << r.body;
             EXPECT_NE(root.read("/etc/dhcpd/wpad-eth0.conf").find("http://wpad.lan/wpad.dat"), std::string::npos);
         }},
        {kRows[4], "{}",
         [](const orva_test::ApiReply& r, const TestRoot&) {
             // The whole body is compared, so an IPv6 reservation slipping into the version 1 list
             // would fail the case.
             EXPECT_EQ(r.body, parseJson(R"({"reservationList": [
                 {"mac": "aa:aa:aa:aa:aa:01", "ip": "192.168.1.5", "hostname": "res"}]})"));
         }},
        {kRows[5], "{}",
         [](const orva_test::ApiReply& r, const TestRoot&) {
             // Version 2 splits the list by address family and calls the key "clid" where version
             // 1 says "mac".
             EXPECT_EQ(r.body, parseJson(R"({"reservationList": {
                 "ipv4": [{"clid": "aa:aa:aa:aa:aa:01", "ip": "192.168.1.5", "hostname": "res"}],
                 "ipv6": [{"clid": "00:01:00:01:aa:03", "ip": "2001:db8::3", "hostname": "v6"}]}})"));
         }},
        {kRows[6], R"({"reservationData": [{"mac": "aa:aa:aa:aa:aa:09", "ip": "192.168.1.9", "hostname": "pc"}]})",
         [](const orva_test::ApiReply& r, const TestRoot& root) {
             EXPECT_TRUE(r.body.isNull()) << r.body;
             // The file was seeded with the clients ending in 01 and 03, so 09 proves that the
             // request was written.
             EXPECT_NE(root.read(orva_test::kStaticHostsFile).find("aa:aa:aa:aa:aa:09"), std::string::npos);
         }},
        {kRows[7], R"({"ifname": "eth0"})",
         [](const orva_test::ApiReply& r, const TestRoot&) {
             EXPECT_EQ(r.body["ifname"], "eth0") << r.body;
             EXPECT_EQ(r.body["enable"], false) << r.body;
             EXPECT_TRUE(r.body.isMember("bootloader")) << r.body;
         }},
        {kRows[8],
         R"({"ifname": "eth0", "enable": true, "startip": "192.168.1.100", "endip": "192.168.1.200",
             "netmask": "255.255.255.0", "gateway": "192.168.1.1", "dns": "192.168.1.1", "bootloader": "netboot.0"})",
         [](const orva_test::ApiReply& r, const TestRoot& root) {
             EXPECT_TRUE(r.body.isNull()) << r.body;
             // The PXE subnet has a file of its own under the tag "pxe", next to the one of eth00.
             EXPECT_NE(root.read(orva_test::subnetConfFile("eth0", "pxe")).find("netboot.0"), std::string::npos);
         }},
        {kRows[9], "{}",
         [](const orva_test::ApiReply& r, const TestRoot&) {
             // Version 1 answers with a bare array. The fatal checks guard the index below; they
             // leave only this lambda, so the remaining rows are still tested.
             ASSERT_TRUE(r.body.isArray()) << r.body;
             ASSERT_EQ(r.body.size(), 1u) << r.body;
             EXPECT_EQ(r.body[0]["ifname"], "eth0");
         }},
        {kRows[10], "{}",
         [](const orva_test::ApiReply& r, const TestRoot&) {
             ASSERT_TRUE(r.body.isObject()) << r.body;
             ASSERT_EQ(r.body["pxeList"].size(), 1u) << r.body;
             EXPECT_EQ(r.body["pxeList"][0]["ifname"], "eth0");
         }},
        {kRows[11], R"({"ifname": "eth0"})",
         [](const orva_test::ApiReply& r, const TestRoot&) {
             // The same log holds an IPv6 lease too, and comparing the whole body shows that
             // version 1 does not list it.
             EXPECT_EQ(r.body, parseJson(R"({"clientList": [
                 {"mac": "aa:aa:aa:aa:aa:01", "ip": "192.168.1.5", "hostname": "res", "expire": "unlimited"}]})"));
         }},
        {kRows[12], R"({"ifname": "eth0"})",
         [](const orva_test::ApiReply& r, const TestRoot&) {
             EXPECT_EQ(r.body, parseJson(R"({"clientList": {
                 "ipv4": [{"clid": "aa:aa:aa:aa:aa:01", "ip": "192.168.1.5", "hostname": "res", "expire": "unlimited"}],
                 "ipv6": [{"clid": "00:01:00:01:aa:03", "ip": "2001:db8::3", "hostname": "v6",
                           "expire": "unlimited"}]}})"));
         }},
    };
    // A row left out or added among the cases stops the build, instead of quietly lowering the
    // coverage.
    static_assert(sizeof(cases) / sizeof(cases[0]) == kOriginalRows, "one case per original row");
    for (const Case& c : cases) {
        SCOPED_TRACE(rowName(c.row));
        TestRoot root;
        writeAppliance(root);
        // The log is shared between the cases; cleared here, the text printed on a failure belongs
        // to this row alone.
        orva_test::clearLog();
        const orva_test::ApiReply reply = callApi(c.row.api, c.row.version, c.row.method, parseJson(c.params));
        // These checks go from the outside in: the row was found, then it succeeded, then it
        // replied once. Only after that does the body mean anything to the row's own check.
        ASSERT_TRUE(reply.reached);
        ASSERT_FALSE(reply.error) << reply.body << orva_test::logText();
        EXPECT_EQ(reply.replies, 1);
        c.check(reply, root);
    }
}

// Adds nothing to the fixture but a name: GoogleTest does not allow TEST and TEST_F in one suite,
// so these tests cannot join ApiTable.
class ApiTableCalls : public ModuleTest {};

// Pairs that are not in the table reach no handler, the version 2 "set" of
// reservations among them.
TEST_F(ApiTableCalls, PairsOutsideTheTableReachNoHandler)
{
    // Each entry resembles a real row and misses it in the version, in the method ("delete"), in
    // letter case ("pxe" for "PXE") or by being only the front part of a name. A lookup that
    // ignored case, matched prefixes or fell back to a lower version would be caught.
    const Row outside[] = {
        {"ORVA.Core.Network.DHCPServer.Reservation", 2, "set"},
        {"ORVA.Core.Network.DHCPServer", 3, "get"},
        {"ORVA.Core.Network.DHCPServer.WPAD", 2, "set"},
        {"ORVA.Core.Network.DHCPServer.PXE", 2, "get"},
        {"ORVA.Core.Network.DHCPServer.PXE", 1, "delete"},
        {"ORVA.Core.Network.DHCPServer.ClientList", 3, "list"},
        {"ORVA.Core.Network.DHCPServer.pxe", 1, "get"},
        {"ORVA.Core.Network", 1, "get"},
    };
    for (const Row& r : outside) {
        SCOPED_TRACE(std::string(r.api) + " " + std::to_string(r.version) + " " + r.method);
        EXPECT_FALSE(callApi(r.api, r.version, r.method).reached);
    }
}

// Every row reaches its handler, which sets a reply; the settings, PXE and
// WPAD handlers explain an error in "desc", the reservation write sends null.
TEST_F(ApiTableCalls, EveryRowServesAndErrorsCarryTheirBody)
{
    root.setInterfaces({{"eth0", 0}});
    root.installRecordingNetworkScript();
    // The rows run one after another on the same root, so a later one may meet what an earlier one
    // wrote. The checks therefore accept success and error alike and look only at the form of the
    // reply.
    for (const Row& r : kRows) {
        SCOPED_TRACE(std::string(r.api) + " " + std::to_string(r.version) + " " + r.method);
        // A mistyped "ifname" is a bad request wherever it is read.
        Json::Value params(Json::objectValue);
        params["ifname"] = 5;
        const auto reply = callApi(r.api, r.version, r.method, params);
        ASSERT_TRUE(reply.reached);
        EXPECT_TRUE(reply.set);
        // Rows that do not read "ifname" may well succeed, and a success has no error body to
        // check.
        if (!reply.error)
            continue;
        // The version belongs in this condition: the version 3 "set" of the same api takes the
        // other branch and has to explain its error.
        if (std::strcmp(r.api, "ORVA.Core.Network.DHCPServer.Reservation") == 0 && r.version == 1 &&
            std::strcmp(r.method, "set") == 0) {
            EXPECT_TRUE(reply.body.isNull()) << reply.body;
        } else {
            ASSERT_TRUE(reply.body.isObject()) << reply.body;
            EXPECT_TRUE(reply.body["desc"].isString()) << reply.body;
        }
    }
    // The handlers that read "ifname" through the parameter object refuse it.
    for (const Row& r : {kRows[0], kRows[1], kRows[2], kRows[3], kRows[7], kRows[8], kRows[11], kRows[12]}) {
        SCOPED_TRACE(std::string(r.api) + " " + std::to_string(r.version) + " " + r.method);
        Json::Value params(Json::objectValue);
        params["ifname"] = 5;
        // The rows left out of this loop, 4 to 6, 9 and 10, are the ones called without an
        // "ifname" in the cases above.
        EXPECT_EQ(callApi(r.api, r.version, r.method, params).code, 4302);
    }
    Json::Value noData(Json::objectValue);
    // With the data missing altogether, the code is the same 4302 as for a mistyped "ifname", but
    // the body stays null.
    const auto reservation = callApi("ORVA.Core.Network.DHCPServer.Reservation", 1, "set", noData);
    EXPECT_EQ(reservation.code, 4302);
    EXPECT_TRUE(reservation.body.isNull());
}

} // namespace
