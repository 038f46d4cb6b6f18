// The change history: every call that changes configuration is recorded
// with who made it, its row, its reply and the exact content of each file
// before and after; a change whose record cannot be written is not made; a
// call killed between its change and the end of its record is told apart.
#include "api_reply.h"
#include "change_history_support.h"
#include "dir_snapshot.h"
#include "lease_actions_fixture.h"

#include "api/api_table.h"
#include "history/history_db.h"
#include "orva_webapi_caller.h"

#include <csignal>
#include <map>
#include <set>
#include <optional>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

using namespace orva_test;

class ChangeHistoryTest : public ApplianceTest {
protected:
    ~ChangeHistoryTest() override { ORVA::SetCallerName("local"); }

    std::optional<std::string> content(const std::string& path) const
    {
        return root.exists(path) ? std::optional<std::string>(root.read(path)) : std::nullopt;
    }
    Json::Value asJson(const std::optional<std::string>& text) const
    {
        return text ? Json::Value(*text) : Json::Value();
    }
};

// Each kind of change is one entry: the caller's name, the row, "done", and
// per changed file its content before the call and after it, byte for byte.
TEST_F(ChangeHistoryTest, EachKindOfChangeIsRecordedWithItsCallerAndFiles)
{
    for (const ChangeKind& kind : changeKinds()) {
        SCOPED_TRACE(kind.name);
        std::map<std::string, std::optional<std::string>> before;
        for (const std::string& name : root.list("/etc/dhcpd"))
            before["/etc/dhcpd/" + name] = root.read("/etc/dhcpd/" + name);
        ORVA::SetCallerName(std::string("helpdesk-") + kind.method);
        const ApiReply reply = callApi(kind.api, kind.version, kind.method, parseJson(kind.params));
        ASSERT_FALSE(reply.error) << reply.body.toStyledString() << logText();
        ORVA::SetCallerName("local");

        const Json::Value change = newestChange();
        EXPECT_EQ(change["caller"], std::string("helpdesk-") + kind.method);
        EXPECT_EQ(change["api"], kind.api);
        EXPECT_EQ(change["method"], kind.method);
        EXPECT_EQ(change["state"], "done");
        EXPECT_TRUE(change["ok"].asBool());
        EXPECT_EQ(change["reply"]["code"], 0);
        EXPECT_EQ(change["params"], parseJson(kind.params));
        ASSERT_FALSE(change["files"].empty()) << change.toStyledString();
        for (const Json::Value& file : change["files"]) {
            const std::string path = file["path"].asString();
            SCOPED_TRACE(path);
            const auto was = before.find(path);
            EXPECT_EQ(file["before"], was == before.end() ? Json::Value() : asJson(was->second));
            EXPECT_EQ(file["after"], asJson(content(path)));
            EXPECT_NE(file["before"], file["after"]);
        }
    }
    EXPECT_EQ(historyList()["total"].asInt(), static_cast<int>(changeKinds().size()));
}

// Every row of the table that may change something records each call, a
// refused one too; the rows that only read record nothing. A new writing
// row that is not recorded fails here.
TEST_F(ChangeHistoryTest, EveryWritingRowOfTheTableRecordsItsCalls)
{
    const std::set<std::string> reads = {"get", "list", "check", "describe", "lastseen", "offline"};
    int64_t total = 0;
    for (const API_TABLE_ROW* row = GetAPITable(); row->api != nullptr; ++row) {
        const std::string name = std::string(row->api) + " " + std::to_string(row->version) + " " + row->method;
        SCOPED_TRACE(name);
        callApi(row->api, row->version, row->method, Json::Value(Json::objectValue));
        const int64_t now = historyList()["total"].asInt64();
        const bool writes = reads.count(row->method) == 0;
        EXPECT_EQ(now, total + (writes ? 1 : 0));
        if (writes && now > total) {
            const Json::Value change = historyList("{\"limit\": 1}")["changeList"][0];
            EXPECT_EQ(change["api"], row->api);
            EXPECT_EQ(change["method"], row->method);
            EXPECT_EQ(change["version"].asInt(), row->version);
        }
        total = now;
    }
}

// A refused call and a release (which changes no file) are recorded too:
// the refusal with its code and "desc", and neither with files.
TEST_F(ChangeHistoryTest, RefusalsAndReleasesAreRecordedWithoutFiles)
{
    const ApiReply refusal = callApi("ORVA.Core.Network.DHCPServer.Reservation", 1, "set",
                                     parseJson(R"({"reservationData": 7})"));
    ASSERT_TRUE(refusal.error);
    Json::Value change = newestChange();
    EXPECT_EQ(change["state"], "failed");
    EXPECT_FALSE(change["ok"].asBool());
    EXPECT_EQ(change["reply"]["code"], refusal.code);
    EXPECT_EQ(change["reply"]["body"], refusal.body);
    EXPECT_EQ(change["files"].size(), 0u);
    EXPECT_EQ(change["caller"], "local");

    ASSERT_FALSE(callApi("ORVA.Core.Network.DHCPServer.Lease", 1, "release",
                         parseJson(R"({"ifname": "eth0", "ip": "10.213.0.137"})"))
                     .error);
    change = newestChange();
    EXPECT_EQ(change["method"], "release");
    EXPECT_EQ(change["state"], "done");
    EXPECT_EQ(change["files"].size(), 0u);
}

// The list is newest first, filtered by API and interface, and paged; a
// line diff comes with each file.
TEST_F(ChangeHistoryTest, TheListFiltersAndPagesAndGetGivesTheLineDiff)
{
    for (const ChangeKind& kind : changeKinds())
        ASSERT_FALSE(callApi(kind.api, kind.version, kind.method, parseJson(kind.params)).error) << kind.name;
    const Json::Value all = historyList(R"({"limit": 2, "offset": 1})");
    EXPECT_EQ(all["total"].asInt(), static_cast<int>(changeKinds().size()));
    ASSERT_EQ(all["changeList"].size(), 2u);
    EXPECT_GT(all["changeList"][0]["id"].asInt(), all["changeList"][1]["id"].asInt());
    const Json::Value wpad = historyList(R"({"api": "ORVA.Core.Network.DHCPServer.WPAD"})");
    ASSERT_EQ(wpad["total"].asInt(), 1);
    // (Whether the DNS placeholder pair comes too depends on a name server running on this host.)
    const std::string summary = wpad["changeList"][0]["summary"].asString();
    EXPECT_EQ(summary.rfind("set on eth0: ", 0), 0u) << summary;
    EXPECT_NE(summary.find("wpad-eth0.conf created, wpad-eth0.info created"), std::string::npos) << summary;
    EXPECT_EQ(historyList(R"({"ifname": "eth1"})")["total"].asInt(), 0);

    const Json::Value wpadEntry = historyEntry(wpad["changeList"][0]["id"].asInt64());
    for (const Json::Value& file : wpadEntry["files"]) {
        ASSERT_FALSE(file["diff"].empty());
        for (const Json::Value& line : file["diff"])
            EXPECT_EQ(line.asString()[0], '+') << "a created file is all added";
    }

    expectErrorReply(callApi(kHistoryApi, 1, "get", parseJson(R"({"id": 999})")), 4302, "id not exist");
    expectErrorReply(callApi(kHistoryApi, 1, "get", parseJson(R"({"id": "1"})")), 4302, "id is not a change number");
    expectErrorReply(callApi(kHistoryApi, 1, "list", parseJson(R"({"limit": 0})")), 4302, "limit must be 1 to 200");
}

// Before anything was recorded the list is empty and says so.
TEST_F(ChangeHistoryTest, AnEmptyHistoryIsAnEmptyList)
{
    const Json::Value list = historyList();
    EXPECT_FALSE(list["available"].asBool());
    EXPECT_EQ(list["note"], "no configuration change has been recorded yet");
    EXPECT_EQ(list["changeList"].size(), 0u);
}

// A full disk under the database: the change is refused with 4300, no
// configuration file changes and nothing restarts; once there is room, the
// same call goes through and is recorded. Both a new database and one that
// is there already.
TEST_F(ChangeHistoryTest, AChangeWhoseRecordCannotBeWrittenIsNotMade)
{
    const std::string dbDir = root.path("/var/lib/dhcpd");
    mkdir(root.path("/var").c_str(), 0755);
    mkdir(root.path("/var/lib").c_str(), 0755);
    mkdir(dbDir.c_str(), 0755);
    if (mount("tmpfs", dbDir.c_str(), "tmpfs", 0, "size=256k") != 0)
        GTEST_SKIP() << "cannot mount a small tmpfs here";
    const ChangeKind wpad = changeKinds()[2];
    const ChangeKind reservations = changeKinds()[3];
    for (bool existing : {false, true}) {
        SCOPED_TRACE(existing ? "existing database" : "new database");
        if (existing) {
            ASSERT_FALSE(callApi(reservations.api, 1, reservations.method, parseJson(reservations.params)).error);
        }
        // Fill what is left.
        const std::string filler = dbDir + "/filler";
        FILE* f = fopen(filler.c_str(), "w");
        ASSERT_NE(f, nullptr);
        const std::string block(4096, 'x');
        while (fwrite(block.data(), 1, block.size(), f) == block.size() && fflush(f) == 0) {
        }
        fclose(f);
        root.write("/etc/dhcpd/.dhcpd-config.lock", "");
        const DirSnapshot etc = snapshot(root.path("/etc"));
        const int runs = root.networkScriptRuns();

        const ApiReply refused = callApi(wpad.api, 1, wpad.method, parseJson(wpad.params));
        ASSERT_TRUE(refused.error);
        EXPECT_EQ(refused.code, 4300);
        EXPECT_EQ(refused.body["desc"].asString().rfind("the change history cannot be written (", 0), 0u)
            << refused.body.toStyledString();
        EXPECT_EQ(snapshotDiff(etc, snapshot(root.path("/etc"))), "");
        EXPECT_EQ(root.networkScriptRuns(), runs);

        unlink(filler.c_str());
        ASSERT_FALSE(callApi(wpad.api, 1, wpad.method, parseJson(wpad.params)).error) << logText();
        EXPECT_EQ(newestChange()["api"], wpad.api);
        root.remove("/etc/dhcpd/wpad-eth0.conf");
        root.remove("/etc/dhcpd/wpad-eth0.info");
    }
    umount2(dbDir.c_str(), MNT_DETACH);
}

// A call killed after its files were put in place and before its record
// was ended (here by the network script, kill -9 of the module's process)
// stays "pending"; the next recorded change marks it "interrupted" and says
// its files took effect.
TEST_F(ChangeHistoryTest, ACallKilledBetweenItsChangeAndItsRecordIsMarkedInterrupted)
{
    root.write("/etc/rc.network", "#!/bin/sh\nkill -9 $PPID\n");
    chmod(root.path("/etc/rc.network").c_str(), 0755);
    const ChangeKind wpad = changeKinds()[2];
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        callApi(wpad.api, 1, wpad.method, parseJson(wpad.params));
        _exit(0);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL) << status;
    EXPECT_TRUE(root.exists("/etc/dhcpd/wpad-eth0.conf"));
    Json::Value change = newestChange();
    EXPECT_EQ(change["state"], "pending");
    EXPECT_EQ(change["summary"], "set on eth0: in progress");
    const int64_t killed = change["id"].asInt64();

    root.installRecordingNetworkScript();
    const ChangeKind reservations = changeKinds()[3];
    ASSERT_FALSE(callApi(reservations.api, 1, reservations.method, parseJson(reservations.params)).error);
    change = historyEntry(killed);
    EXPECT_EQ(change["state"], "interrupted");
    EXPECT_TRUE(change["ok"].asBool());
    EXPECT_EQ(change["reply"]["applied"], true);
    EXPECT_EQ(change["files"].size(), 2u);
}

// A restart that fails puts the files back: the entry is "failed" and
// lists no file, since none changed in the end.
TEST_F(ChangeHistoryTest, AChangeWhoseRestartFailedListsNoFile)
{
    root.installRecordingNetworkScript(1);
    const ChangeKind wpad = changeKinds()[2];
    ASSERT_TRUE(callApi(wpad.api, 1, wpad.method, parseJson(wpad.params)).error);
    const Json::Value change = newestChange();
    EXPECT_EQ(change["state"], "failed");
    EXPECT_EQ(change["reply"]["code"], 4300);
    EXPECT_EQ(change["files"].size(), 0u) << change.toStyledString();
}

} // namespace
