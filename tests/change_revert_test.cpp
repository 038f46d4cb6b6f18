// Reverting a recorded change: each kind goes back to its files before, as
// a change of its own that is recorded; a file that moved on since refuses
// the revert whole; a failed restart puts the files back.
#include "api_reply.h"
#include "change_history_support.h"
#include "dir_snapshot.h"
#include "lease_actions_fixture.h"

#include "orva_webapi_caller.h"

#include <map>

namespace {

using namespace orva_test;

class ChangeRevertTest : public ApplianceTest {
protected:
    ChangeRevertTest()
    {
        root.write("/etc/dhcpd/.dhcpd-config.lock", "");
        // Readers of the reservations make the file, empty, when it is missing.
        root.write(kStaticHostsFile, "");
    }

    // The configuration that a change and its revert touch: not the lease
    // log, which a lease reserve also changes (its release), for good, nor
    // the DNS placeholder pair, which follows whether a name server runs on
    // this host.
    DirSnapshot configuration() const
    {
        DirSnapshot snap = snapshot(root.path("/etc/dhcpd"));
        for (const char* other :
             {"dhcpd-leases.log", "dhcpd-leases.log.state", "dhcpd-dns-dns.conf", "dhcpd-dns-dns.info"})
            snap.entries.erase(other);
        return snap;
    }

    int64_t change(const ChangeKind& kind) const
    {
        const ApiReply reply = callApi(kind.api, kind.version, kind.method, parseJson(kind.params));
        EXPECT_FALSE(reply.error) << kind.name << " " << reply.body.toStyledString() << logText();
        return historyList()["changeList"][0]["id"].asInt64();
    }

    static ApiReply revert(int64_t id)
    {
        Json::Value params(Json::objectValue);
        params["id"] = Json::Int64(id);
        return callApi(kHistoryApi, 1, "revert", params);
    }
};

// Each kind of change, reverted, leaves the files as they were before it;
// the revert is recorded with its caller, the change it undid and the
// files the other way round.
TEST_F(ChangeRevertTest, EachKindOfChangeIsRevertedToItsFilesBefore)
{
    for (const ChangeKind& kind : changeKinds()) {
        SCOPED_TRACE(kind.name);
        const DirSnapshot before = configuration();
        const int64_t id = change(kind);
        const int runs = root.networkScriptRuns();
        ORVA::SetCallerName("alice");
        const ApiReply reply = revert(id);
        ORVA::SetCallerName("local");
        ASSERT_FALSE(reply.error) << reply.body.toStyledString() << logText();
        EXPECT_EQ(reply.body["reverted"].asInt64(), id);
        EXPECT_EQ(snapshotDiff(before, configuration()), "");
        EXPECT_EQ(root.networkScriptRuns(), runs + 1);

        const Json::Value original = historyEntry(id);
        const Json::Value undo = newestChange();
        EXPECT_EQ(undo["method"], "revert");
        EXPECT_EQ(undo["caller"], "alice");
        EXPECT_EQ(undo["reverts"].asInt64(), id);
        EXPECT_EQ(undo["state"], "done");
        std::map<std::string, Json::Value> undone;
        for (const Json::Value& file : undo["files"])
            undone[file["path"].asString()] = file;
        for (const Json::Value& file : original["files"]) {
            const std::string path = file["path"].asString();
            if (path.find("/dhcpd-dns-dns.") != std::string::npos)
                continue;
            SCOPED_TRACE(path);
            ASSERT_EQ(undone.count(path), 1u);
            EXPECT_EQ(undone[path]["before"], file["after"]);
            EXPECT_EQ(undone[path]["after"], file["before"]);
        }
    }
}

// A revert of a revert makes the change again.
TEST_F(ChangeRevertTest, ARevertIsRevertedLikeAnyChange)
{
    const ChangeKind wpad = changeKinds()[2];
    const int64_t id = change(wpad);
    const DirSnapshot changed = configuration();
    ASSERT_FALSE(revert(id).error);
    const int64_t undo = historyList()["changeList"][0]["id"].asInt64();
    ASSERT_FALSE(revert(undo).error) << logText();
    EXPECT_EQ(snapshotDiff(changed, configuration()), "");
}

// A file that is no longer as the change left it (changed, deleted, or
// created again after the change deleted it) refuses the whole revert,
// naming the file; nothing is written or restarted.
TEST_F(ChangeRevertTest, AFileThatMovedOnRefusesTheRevert)
{
    const ChangeKind wpad = changeKinds()[2];
    const ChangeKind reservations = changeKinds()[3];
    struct Case {
        const char* name;
        std::function<int64_t()> makeChange;
        std::function<void()> moveOn;
        const char* descTail; // after the path
    };
    const Case cases[] = {
        {"changed", [&] { return change(wpad); }, [&] { root.write("/etc/dhcpd/wpad-eth0.conf", "# by hand\n"); },
         " changed since change "},
        {"deleted", [&] { return change(wpad); }, [&] { root.remove("/etc/dhcpd/wpad-eth0.info"); },
         " was deleted since change "},
        {"created again",
         [&] {
             change(reservations);
             return change({"no reservations", reservations.api, "set", R"({"reservationData": []})"});
         },
         [&] { root.write(kStaticHostsFile, "dhcp-host=02:13:00:00:00:31,,10.213.0.31,86400\n"); },
         " was created again since change "},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        root.remove("/etc/dhcpd/wpad-eth0.conf");
        root.remove("/etc/dhcpd/wpad-eth0.info");
        const int64_t id = c.makeChange();
        c.moveOn();
        const DirSnapshot before = configuration();
        const int runs = root.networkScriptRuns();
        const ApiReply reply = revert(id);
        const std::string desc = reply.body["desc"].asString();
        EXPECT_EQ(reply.code, 4300);
        EXPECT_NE(desc.find(c.descTail + std::to_string(id) + "; nothing was reverted"), std::string::npos) << desc;
        EXPECT_EQ(desc.rfind("/etc/dhcpd/", 0), 0u) << desc;
        EXPECT_EQ(snapshotDiff(before, configuration()), "");
        EXPECT_EQ(root.networkScriptRuns(), runs);
        EXPECT_EQ(newestChange()["state"], "failed");
    }
}

// A revert whose restart fails puts the files back as they were before the
// revert and says so.
TEST_F(ChangeRevertTest, ARevertWhoseRestartFailsPutsTheFilesBack)
{
    const int64_t id = change(changeKinds()[2]);
    const DirSnapshot changed = configuration();
    root.installRecordingNetworkScript(1);
    const ApiReply reply = revert(id);
    EXPECT_EQ(reply.code, 4300);
    EXPECT_NE(reply.body["desc"].asString().find("the previous configuration is back"), std::string::npos);
    EXPECT_EQ(snapshotDiff(changed, configuration()), "");
}

// What there is nothing to revert of.
TEST_F(ChangeRevertTest, UnknownAndEmptyChangesAreRefused)
{
    expectErrorReply(revert(5), 4302, "id not exist");
    expectErrorReply(callApi(kHistoryApi, 1, "revert", parseJson(R"({"id": true})")), 4302,
                     "id is not a change number");
    ASSERT_TRUE(callApi(changeKinds()[2].api, 1, "set", parseJson(R"({"ifname": "eth0", "enable": 3})")).error);
    const int64_t refused = historyList()["changeList"][0]["id"].asInt64();
    expectErrorReply(revert(refused), 4300,
                     "change " + std::to_string(refused) + " changed no file; there is nothing to revert");
}

} // namespace
