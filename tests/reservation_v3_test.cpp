// Version 3 of the reservation rows: a note and a lease time per entry. The
// lease time is the host line's last field (dnsmasq grants it, the other
// readers pass over it), the notes stand beside the file; new entries take
// their subnet's lease time, stored ones keep theirs.
#include "api_reply.h"
#include "dnsmasq_check.h"
#include "lease_actions_fixture.h"
#include "module_test.h"

namespace {

using namespace orva_test;

constexpr const char* kApi = "ORVA.Core.Network.DHCPServer.Reservation";
constexpr const char* kNotes = "/etc/dhcpd/dhcpdStatic.notes";

Json::Value data(const std::string& list)
{
    Json::Value p(Json::objectValue);
    p["reservationData"] = parseJson(list);
    return p;
}

class ReservationV3Test : public ApplianceTest {};

// A note and a lease time go into the notes file and the host line, which
// dnsmasq takes; version 3 get shows them, version 1 get the entry as ever.
TEST_F(ReservationV3Test, NoteAndLeaseTimeAreStoredAndShown)
{
    const ApiReply set = callApi(kApi, 3, "set", data(R"([
        {"mac": "02:13:00:00:00:20", "ip": "10.213.0.20", "hostname": "printer", "comment": "2nd floor, room 4",
         "leasetime": 10080},
        {"clid": "00:01:00:01:aa:bb", "ip": "2001:db8::10", "hostname": "nas"}])"));
    ASSERT_FALSE(set.error) << set.body.toStyledString() << logText();
    const std::string lines = root.read(kStaticHostsFile);
    EXPECT_EQ(lines, "dhcp-host=02:13:00:00:00:20,printer,10.213.0.20,604800\n"
                     "dhcp-host=id:00:01:00:01:aa:bb,nas,[2001:db8::10],86400\n");
    EXPECT_EQ(root.read(kNotes), "02:13:00:00:00:20\t10.213.0.20\t2nd floor, room 4\n");
    if (!dnsmasqProgram().empty()) {
        EXPECT_EQ(dnsmasqRefusal({root.path(kStaticHostsFile)}), "");
    }
    EXPECT_EQ(callApi(kApi, 3, "get").body["reservationList"], parseJson(R"({
        "ipv4": [{"mac": "02:13:00:00:00:20", "ip": "10.213.0.20", "hostname": "printer",
                  "comment": "2nd floor, room 4", "leasetime": 10080}],
        "ipv6": [{"clid": "00:01:00:01:aa:bb", "ip": "2001:db8::10", "hostname": "nas", "comment": "",
                  "leasetime": 1440}]})"));
    EXPECT_EQ(callApi(kApi, 1, "get").body["reservationList"],
              parseJson(R"([{"mac": "02:13:00:00:00:20", "ip": "10.213.0.20", "hostname": "printer"}])"));
    // No notes left: no notes file.
    ASSERT_FALSE(callApi(kApi, 3, "set", data(R"([{"mac": "02:13:00:00:00:20", "ip": "10.213.0.20"}])")).error);
    EXPECT_FALSE(root.exists(kNotes));
}

// Without a lease time, a stored entry keeps its own and a new one takes the
// lease time of the subnet holding its address (a day outside every subnet).
TEST_F(ReservationV3Test, LeaseTimeDefaults)
{
    root.write(kStaticHostsFile, "dhcp-host=02:13:00:00:00:21,kept,10.213.0.21,7200\n");
    ASSERT_FALSE(callApi(kApi, 3, "set", data(R"([
        {"mac": "02:13:00:00:00:21", "ip": "10.213.0.21", "hostname": "kept"},
        {"mac": "02:13:00:00:00:22", "ip": "10.213.0.22", "hostname": "new"},
        {"mac": "02:13:00:00:00:23", "ip": "10.99.0.23", "hostname": "elsewhere"}])"))
                     .error)
        << logText();
    EXPECT_EQ(root.read(kStaticHostsFile), "dhcp-host=02:13:00:00:00:21,kept,10.213.0.21,7200\n"
                                           "dhcp-host=02:13:00:00:00:22,new,10.213.0.22,5400\n"
                                           "dhcp-host=02:13:00:00:00:23,elsewhere,10.99.0.23,86400\n");
}

// A version 1 set (which cannot carry a lease time) keeps the lease time
// that version 3 gave an entry; new entries get version 1's day.
TEST_F(ReservationV3Test, VersionOneSetKeepsStoredLeaseTimes)
{
    ASSERT_FALSE(
        callApi(kApi, 3, "set", data(R"([{"mac": "02:13:00:00:00:20", "ip": "10.213.0.20", "leasetime": 45}])"))
            .error);
    ASSERT_FALSE(callApi(kApi, 1, "set", data(R"([{"mac": "02:13:00:00:00:20", "ip": "10.213.0.20"},
                                                  {"mac": "02:13:00:00:00:21", "ip": "10.213.0.21"}])"))
                     .error);
    EXPECT_EQ(root.read(kStaticHostsFile), "dhcp-host=02:13:00:00:00:20,,10.213.0.20,2700\n"
                                           "dhcp-host=02:13:00:00:00:21,,10.213.0.21,86400\n");
}

// Entries that a version 1 set leaves out take their notes with them, in
// the same change; the entries it keeps keep theirs. A later entry for the
// same client and address starts without a note.
TEST_F(ReservationV3Test, NotesOfRemovedEntriesGo)
{
    ASSERT_FALSE(callApi(kApi, 3, "set", data(R"([
        {"mac": "02:13:00:00:00:20", "ip": "10.213.0.20", "comment": "printer, 2nd floor"},
        {"mac": "02:13:00:00:00:21", "ip": "10.213.0.21", "comment": "old laptop"}])"))
                     .error);
    ASSERT_FALSE(callApi(kApi, 1, "set", data(R"([{"mac": "02:13:00:00:00:20", "ip": "10.213.0.20"}])")).error);
    EXPECT_EQ(root.read(kNotes), "02:13:00:00:00:20\t10.213.0.20\tprinter, 2nd floor\n");
    ASSERT_FALSE(callApi(kApi, 1, "set", data(R"([{"mac": "02:13:00:00:00:20", "ip": "10.213.0.20"},
                                                  {"mac": "02:13:00:00:00:21", "ip": "10.213.0.21"}])"))
                     .error);
    const Json::Value list = callApi(kApi, 3, "get").body["reservationList"]["ipv4"];
    ASSERT_EQ(list.size(), 2u);
    EXPECT_EQ(list[0]["comment"], "printer, 2nd floor");
    EXPECT_EQ(list[1]["comment"], "");
    // No entries, no notes.
    ASSERT_FALSE(callApi(kApi, 1, "set", data("[]")).error);
    EXPECT_FALSE(root.exists(kNotes));
}

// A note on more than one line or a lease time out of bounds is refused at
// its member by set (4302, nothing written) and by the dry run.
TEST_F(ReservationV3Test, BadNoteOrLeaseTimeIsRefused)
{
    struct Case {
        const char* entry;
        const char* path;
        const char* desc;
    } cases[] = {
        {R"({"mac": "02:13:00:00:00:20", "ip": "10.213.0.20", "comment": "a\nb"})", "reservationData[0].comment",
         "reservationData[0].comment is not a text of at most 255 characters on one line"},
        {R"({"mac": "02:13:00:00:00:20", "ip": "10.213.0.20", "leasetime": 1})", "reservationData[0].leasetime",
         "reservationData[0].leasetime is not a number of minutes from 2 to 35791394"},
        {R"({"mac": "02:13:00:00:00:20", "ip": "10.213.0.20", "leasetime": "60"})", "reservationData[0].leasetime",
         "reservationData[0].leasetime is not a number of minutes from 2 to 35791394"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.entry);
        const Json::Value params = data(std::string("[") + c.entry + "]");
        const ApiReply set = callApi(kApi, 3, "set", params);
        EXPECT_EQ(set.code, 4302);
        EXPECT_EQ(set.body["desc"], c.desc);
        const ApiReply check = callApi(kApi, 3, "check", params);
        EXPECT_EQ(check.body["problems"][0]["path"], c.path);
    }
    EXPECT_FALSE(root.exists(kStaticHostsFile));
    EXPECT_EQ(root.networkScriptRuns(), 0);
    // Good entries go on to the version 1 dry run's rules.
    const ApiReply twice = callApi(kApi, 3, "check", data(R"([{"mac": "02:13:00:00:00:20", "ip": "10.213.0.20"},
        {"mac": "02:13:00:00:00:21", "ip": "10.213.0.20", "leasetime": 60}])"));
    EXPECT_FALSE(twice.body["valid"].asBool()) << twice.body.toStyledString();
    // A bad lease time does not hide the other entries' problems.
    const ApiReply both = callApi(kApi, 3, "check", data(R"([
        {"mac": "02:13:00:00:00:20", "ip": "10.213.0.20", "leasetime": 1},
        {"mac": "02:13:00:00:00:21", "ip": "10.213.0.300"}])"));
    std::vector<std::string> paths;
    for (const Json::Value& p : both.body["problems"])
        paths.push_back(p["path"].asString());
    EXPECT_EQ(paths, (std::vector<std::string>{"reservationData[0].leasetime", "reservationData[1].ip"}))
        << both.body.toStyledString();
}

} // namespace
