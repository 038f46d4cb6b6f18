// The lease-log writer with the lease recorder beside it, run as dnsmasq
// runs its lease script: every event reaches the history, and a history
// that cannot be written never costs the lease log its record nor dnsmasq
// more than a bounded wait.
#include "lease_log_support.h"
#include "module_test.h"
#include "shell_run.h"

#include "history/history_db.h"
#include "history/lease_history_query.h"

#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <string>
#include <vector>

namespace {

const std::string kScripts = std::string(ORVA_SOURCE_DIR) + "/standin/scripts";

using orva_test::runShell;
using orva_test::ShellRun;

class LeaseRecorderTest : public orva_test::ModuleTest {
protected:
    void SetUp() override
    {
        const ShellRun setup = runShell(kScripts + "/orva-sim setup-root " + root.dir() + " --recorder " +
                                        ORVA_BUILD_DIR + "/dhcp-lease-event 2>&1");
        ASSERT_EQ(setup.status, 0) << setup.output;
        ASSERT_TRUE(root.exists("/etc/dhcp-lease-event"));
    }

    // The writer as dnsmasq runs it, with the DNSMASQ_* variables in env.
    ShellRun writeLease(const std::string& env, const std::string& arguments) const
    {
        return runShell("env -i PATH=/usr/sbin:/usr/bin:/sbin:/bin " + env + " " +
                        root.path("/etc/dhcp-lease-writer") + " " + arguments + " 2>&1");
    }

    std::vector<orva::LeaseEvent> history() const
    {
        orva::HistoryDb db;
        orva::LeaseHistoryPage page;
        if (db.openForReading(root.path(orva::kHistoryDatabasePath), 100, "lease_event") == orva::HistoryOpen::Ready)
            orva::listLeaseEvents(db, orva::LeaseHistoryQuery(), page);
        return page.events;
    }
};

// A grant, a renewal and an end go to the history (newest first here); the
// leases that dnsmasq reads back at its start do not; the log is as before.
TEST_F(LeaseRecorderTest, EveryEventReachesTheHistory)
{
    const std::string later = orva_test::at(3600);
    const std::string env = "DNSMASQ_INTERFACE=eth0 DNSMASQ_LEASE_EXPIRES=" + later;
    EXPECT_EQ(
        writeLease(env + " DNSMASQ_CLIENT_ID=01:02:13:00:00:00:10", "add 02:13:00:00:00:10 10.213.0.137 pc").status,
        0);
    EXPECT_EQ(writeLease(env, "old 02:13:00:00:00:10 10.213.0.137 pc").status, 0);
    EXPECT_EQ(writeLease("DNSMASQ_LEASE_EXPIRES=" + later, "old 02:13:00:00:00:10 10.213.0.137 pc").status, 0);
    const std::string ended = orva_test::at(-5);
    EXPECT_EQ(writeLease("DNSMASQ_LEASE_EXPIRES=" + ended, "del 02:13:00:00:00:10 10.213.0.137 pc").status, 0);

    const std::vector<orva::LeaseEvent> events = history();
    // The expiry is recorded at the lease's end, before the other two.
    ASSERT_EQ(events.size(), 3u);
    EXPECT_EQ(events[0].kind, orva::LeaseEventKind::Renewed);
    EXPECT_EQ(events[1].kind, orva::LeaseEventKind::Granted);
    EXPECT_EQ(events[1].clientId, "01:02:13:00:00:00:10");
    EXPECT_EQ(events[1].hostname, "pc");
    EXPECT_EQ(events[2].kind, orva::LeaseEventKind::Expired);
    EXPECT_EQ(std::to_string(events[2].time), ended);
    EXPECT_EQ(root.read(orva_test::kLog), later + " 02:13:00:00:00:10 10.213.0.137 pc eth0\n");
}

// A history that cannot be written (a folder in the file's place, a file
// another holds locked) is told, within the bound, and the log still gets
// its record.
TEST_F(LeaseRecorderTest, AHistoryThatCannotBeWrittenCostsTheLogNothing)
{
    const std::string env = "DNSMASQ_INTERFACE=eth0 DNSMASQ_LEASE_EXPIRES=" + orva_test::at(3600);
    root.write("/var/lib/dhcpd/history.db/x", "");
    ShellRun run = writeLease(env, "add 02:13:00:00:00:10 10.213.0.137 pc");
    EXPECT_EQ(run.status, 0) << run.output;
    EXPECT_NE(run.output.find("dhcp-lease-event: add 10.213.0.137 not recorded"), std::string::npos) << run.output;
    EXPECT_NE(root.read(orva_test::kLog).find(" 10.213.0.137 pc eth0"), std::string::npos);

    root.remove("/var/lib/dhcpd/history.db/x");
    ASSERT_EQ(rmdir(root.path(orva::kHistoryDatabasePath).c_str()), 0);
    ASSERT_EQ(writeLease(env, "add 02:13:00:00:00:11 10.213.0.138 pc2").status, 0);
    orva::HistoryDb holder;
    ASSERT_EQ(holder.openForWriting(root.path(orva::kHistoryDatabasePath), 100, "SELECT 1"), orva::HistoryOpen::Ready)
        << holder.error();
    ASSERT_TRUE(holder.exec("BEGIN EXCLUSIVE; DELETE FROM lease_event;")) << holder.error();
    const auto start = std::chrono::steady_clock::now();
    run = writeLease(env, "add 02:13:00:00:00:12 10.213.0.139 pc3");
    const auto waited = std::chrono::steady_clock::now() - start;
    EXPECT_EQ(run.status, 0) << run.output;
    EXPECT_NE(run.output.find("add 10.213.0.139 not recorded: "), std::string::npos) << run.output;
    EXPECT_NE(run.output.find("database is locked"), std::string::npos) << run.output;
    EXPECT_LT(waited, std::chrono::seconds(3));
    EXPECT_NE(root.read(orva_test::kLog).find(" 10.213.0.139 pc3 eth0"), std::string::npos);
}

} // namespace
