// Revisions: each configuration's revision follows its files, a set that
// carries the stored one goes through, one that carries an older one is
// refused with nothing written, and a set without one behaves as before.
#include "api_reply.h"
#include "dir_snapshot.h"
#include "lease_actions_fixture.h"

#include <cstdio>
#include <cstdlib>
#include <functional>

namespace {

using namespace orva_test;

constexpr const char* kRevisionApi = "ORVA.Core.Network.DHCPServer.Revision";

// Asks again at every call, so a test calls it once before and once after a change and compares
// the two bodies. A failed call is only recorded by EXPECT_FALSE; its body is still returned and
// the caller carries on with it.
Json::Value revisions()
{
    const ApiReply reply = callApi(kRevisionApi, 1, "get", parseJson(R"({"ifname": "eth0"})"));
    EXPECT_FALSE(reply.error) << reply.body.toStyledString();
    return reply.body;
}

// One configuration: its member in the Revision reply, a set of it (params
// without "revision"), and a change to its files made by someone else.
struct Case {
    // Label for SCOPED_TRACE, so that a failure inside a loop tells which row it came from.
    const char* name;
    // Key in the Revision reply. Two rows may share one: setting the reservation list and
    // reserving a lease both answer to "reservations".
    const char* member;
    const char* api;
    const char* method;
    const char* params;
    // Exact text expected beside code 4300 when the revision sent is out of date.
    const char* staleDesc;
    // Writes straight into the test root, past the API. It takes the root as a parameter because
    // the table is built outside the fixture.
    std::function<void(const TestRoot&)> changeBehind;
};

// The tests loop over this table, so a row added here is run by each of those loops. Its params
// must be accepted by a freshly laid out root without a reservations file, and its changeBehind
// must leave content that differs from that state, or the revision has no reason to move.
std::vector<Case> cases()
{
    return {
        {"server settings", "settings", "ORVA.Core.Network.DHCPServer", "set",
         R"({"ifname": "eth0", "enable": true, "pdns": "10.213.0.1", "subnetData": [{"activated": true,
             "startip": "10.213.0.100", "endip": "10.213.0.120", "netmask": "255.255.255.0", "gateway": "10.213.0.1"}]})",
         "the server settings changed since they were loaded; reload them",
         [](const TestRoot& r) { r.write(subnetInfoFile("eth0", "eth00"), kDisabledInfo); }},
        {"network boot", "pxe", "ORVA.Core.Network.DHCPServer.PXE", "set",
         R"({"ifname": "eth0", "enable": true, "startip": "10.213.0.150", "endip": "10.213.0.160",
             "netmask": "255.255.255.0", "gateway": "10.213.0.1", "dns": "10.213.0.1", "bootloader": "pxelinux.0"})",
         "the network boot settings changed since they were loaded; reload them",
         [](const TestRoot& r) { r.write(subnetInfoFile("eth0", "pxe"), kDisabledInfo); }},
        {"WPAD", "wpad", "ORVA.Core.Network.DHCPServer.WPAD", "set",
         R"({"ifname": "eth0", "enable": true, "url": "http://10.213.0.1/wpad.dat"})",
         "the WPAD settings changed since they were loaded; reload them",
         [](const TestRoot& r) { r.write("/etc/dhcpd/wpad-eth0.info", "enable=\"false\"\n"); }},
        {"reservation set", "reservations", "ORVA.Core.Network.DHCPServer.Reservation", "set",
         R"({"reservationData": [{"mac": "02:13:00:00:00:30", "ip": "10.213.0.30"}]})",
         "the reservations changed since they were loaded; reload them",
         [](const TestRoot& r) { r.write(kStaticHostsFile, "dhcp-host=02:13:00:00:00:31,,10.213.0.31,86400\n"); }},
        {"lease reserve", "reservations", "ORVA.Core.Network.DHCPServer.Lease", "reserve",
         R"({"ifname": "eth0", "ip": "10.213.0.137"})",
         "the reservations changed since they were loaded; reload them",
         [](const TestRoot& r) { r.write(kStaticHostsFile, "dhcp-host=02:13:00:00:00:31,,10.213.0.31,86400\n"); }},
    };
}

// Takes a Json::Value rather than a string so that a test can also send a revision of the wrong
// type, such as the number 7.
Json::Value withRevision(const char* params, const Json::Value& revision)
{
    Json::Value request = parseJson(params);
    request["revision"] = revision;
    return request;
}

class RevisionTest : public ApplianceTest {};

TEST_F(RevisionTest, ARevisionPerConfigurationFollowsItsFiles)
{
    const Json::Value first = revisions();
    for (const char* member : {"settings", "pxe", "wpad", "reservations"}) {
        ASSERT_TRUE(first[member].isString()) << member;
        EXPECT_EQ(first[member].asString().size(), 16u) << member;
    }
    EXPECT_EQ(first["ifname"], "eth0");
    EXPECT_EQ(revisions(), first); // reading changes nothing
    for (const Case& c : cases()) {
        SCOPED_TRACE(c.name);
        layOutApplianceRoot(root);
        // The last two rows write the same .31 line. Without this removal the lease row would
        // start with the line already stored, and its changeBehind would put back identical
        // content instead of making a change.
        root.remove(kStaticHostsFile);
        const Json::Value before = revisions();
        c.changeBehind(root);
        const Json::Value after = revisions();
        EXPECT_NE(after[c.member], before[c.member]);
        // The PXE pair is also listed by the settings get, so it is part of both.
        for (const char* other : {"settings", "pxe", "wpad", "reservations"}) {
            // For the pxe row the settings revision is left out of the comparison; the other two
            // must still equal their earlier values.
            const bool alsoChanged = std::string(c.member) == "pxe" && std::string(other) == "settings";
            if (std::string(other) != c.member && !alsoChanged) {
                EXPECT_EQ(after[other], before[other]) << other;
            }
        }
        // Takes away what the pxe and WPAD rows wrote, so that later rows start without it.
        root.remove(subnetInfoFile("eth0", "pxe"));
        root.remove("/etc/dhcpd/wpad-eth0.info");
    }
    // Without an interface only the reservation list's.
    const ApiReply reply = callApi(kRevisionApi, 1, "get");
    // The whole member list is compared, so the reply may not carry "ifname" or any revision that
    // belongs to an interface.
    EXPECT_EQ(reply.body.getMemberNames(), std::vector<std::string>{"reservations"});
    expectErrorReply(callApi(kRevisionApi, 1, "get", parseJson(R"({"ifname": "eth7"})")), 4302, "ifname not exist");
    expectErrorReply(callApi(kRevisionApi, 1, "get", parseJson(R"({"ifname": 7})")), 4302, "ifname is not a string");
}

// The root is not laid out again for each row, so earlier changes stay in place. That does no
// harm: each row loads its own revision after them, and only its own changeBehind makes that
// revision stale.
TEST_F(RevisionTest, AStaleRevisionIsRefusedAndWritesNothing)
{
    for (const Case& c : cases()) {
        SCOPED_TRACE(c.name);
        root.remove(kStaticHostsFile);
        // Has to be there before the snapshot, or a lock file created by the refused call would
        // count as a difference.
        root.write("/etc/dhcpd/.dhcpd-config.lock", ""); // made by the first writer, whatever it writes
        const Json::Value loaded = revisions()[c.member];
        c.changeBehind(root);
        // Compared as a before and after pair, so runs from earlier in the test do not matter. The
        // snapshot likewise follows changeBehind, whose own write is under /etc.
        const int runs = root.networkScriptRuns();
        // The configuration; the change history records the refused call.
        const DirSnapshot before = snapshot(root.path("/etc"));
        expectErrorReply(callApi(c.api, 1, c.method, withRevision(c.params, loaded)), 4300, c.staleDesc);
        EXPECT_EQ(snapshotDiff(before, snapshot(root.path("/etc"))), "");
        EXPECT_EQ(root.networkScriptRuns(), runs);
    }
}

TEST_F(RevisionTest, TheStoredRevisionOrNoneGoesThrough)
{
    for (const Case& c : cases()) {
        SCOPED_TRACE(c.name);
        layOutApplianceRoot(root);
        root.remove(kStaticHostsFile);
        // The revision is fetched while the arguments are built, after the lay-out and the
        // removal, so nothing can change between loading and setting.
        ApiReply reply = callApi(c.api, 1, c.method, withRevision(c.params, revisions()[c.member]));
        EXPECT_FALSE(reply.error) << reply.body.toStyledString() << logText();
        EXPECT_NE(revisions()[c.member], Json::Value()) << "the set changed its revision";
    }
    // Without the member: as before, whatever changed meanwhile.
    for (const Case& c : cases()) {
        SCOPED_TRACE(c.name);
        layOutApplianceRoot(root);
        root.remove(kStaticHostsFile);
        // The same change that gets a stale revision refused; here the request carries none, so
        // the set must succeed over it.
        c.changeBehind(root);
        EXPECT_FALSE(callApi(c.api, 1, c.method, parseJson(c.params)).error) << logText();
    }
}

// A wrong type gives 4302, a bad parameter, and not the 4300 of a stale revision. The stored files
// play no part, so the rows need no lay-out.
TEST_F(RevisionTest, ARevisionThatIsNoTextIsRefused)
{
    for (const Case& c : cases()) {
        SCOPED_TRACE(c.name);
        expectErrorReply(callApi(c.api, 1, c.method, withRevision(c.params, Json::Value(7))), 4302,
                         "revision is not a string");
    }
    // This revision is a string, so it passes the type check; the refusal comes from the missing
    // interface, without which there is no stored revision to compare it with.
    expectErrorReply(callApi("ORVA.Core.Network.DHCPServer.PXE", 1, "set",
                             parseJson(R"({"enable": false, "revision": "0000000000000000"})")),
                     4302, "revision needs ifname");
}

// The same refusal through the host's command line, as a script sees it.
TEST_F(RevisionTest, WebapiCallRefusesAStaleRevision)
{
    const std::string loaded = revisions()["reservations"].asString();
    root.write(kStaticHostsFile, "dhcp-host=02:13:00:00:00:31,,10.213.0.31,86400\n");
    // ORVA_ROOT points the program at the test root. Single quotes keep the shell from touching
    // the JSON's double quotes, and only stderr is dropped, as the reply is read from stdout.
    const std::string command = "ORVA_ROOT='" + root.dir() + "' '" ORVA_BUILD_DIR "/webapi' call " +
                                "ORVA.Core.Network.DHCPServer.Reservation 1 set " +
                                "'{\"reservationData\": [], \"revision\": \"" + loaded + "\"}' 2>/dev/null";
    FILE* out = popen(command.c_str(), "r");
    ASSERT_NE(out, nullptr);
    char line[512] = {};
    // Reads one line, newline included, which is why the expected text ends in \n.
    const bool read = fgets(line, sizeof(line), out) != nullptr;
    // Closed before the assertion on read, since a failing ASSERT returns at once and would leave
    // the stream open and the child not waited for.
    const int status = pclose(out);
    ASSERT_TRUE(read);
    EXPECT_EQ(std::string(line), "{\"success\": false, \"error\": {\"code\": 4300, \"body\": {\"desc\":\"the "
                                 "reservations changed since they were loaded; reload them\"}}}\n");
    // pclose gives a wait status, not the exit code; an exit with 1 typically arrives as 256, from
    // which WEXITSTATUS takes the 1.
    EXPECT_EQ(WEXITSTATUS(status), 1);
    // The request held an empty list, so had it gone through, the .31 entry would be gone.
    EXPECT_EQ(root.read(kStaticHostsFile), "dhcp-host=02:13:00:00:00:31,,10.213.0.31,86400\n");
}

} // namespace
