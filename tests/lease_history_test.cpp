// The lease history: how a run of dnsmasq's lease script reads as an event,
// recording and pruning, the questions asked of it, and its API rows with a
// history that is there, missing or locked.
#include "api_reply.h"
#include "lease_log_support.h"
#include "module_test.h"

#include "history/history_db.h"
#include "history/lease_event.h"
#include "history/lease_event_store.h"
#include "history/lease_history_query.h"

#include <sqlite3.h>

#include <unistd.h>

#include <string>
#include <vector>

using orva::HistoryDb;
using orva::HistoryOpen;
using orva::LeaseEvent;
using orva::LeaseEventKind;
using orva::ScriptRun;
using orva_test::callApi;
using orva_test::expectErrorReply;

namespace {

// Stands in for the present wherever the code under test takes a "now", so results do not move
// with the real clock. The expiries in the first test read against it: 1800003600 is an hour
// ahead, 1799999000 is 1000 seconds past.
constexpr int64_t kNow = 1800000000;
constexpr const char* kHistoryApi = "ORVA.Core.Network.DHCPServer.LeaseHistory";

// Builds a run that is complete except for what the caller varies. The client is given in capitals
// on purpose: the test below expects it back as "02:13:00:00:00:aa". Lease length and time
// remaining stay unset, so the expiry text alone tells the end of the lease unless a case fills
// them in.
ScriptRun run(const std::string& action, const std::string& expires, const std::string& interface = "eth0")
{
    ScriptRun r;
    r.action = action;
    r.client = "02:13:00:00:00:AA";
    r.ip = "10.213.0.137";
    r.hostname = "laptop";
    r.interface = interface;
    r.leaseExpires = expires;
    return r;
}

// Each run of the script and the event it records (or why none).
TEST(LeaseEventOf, ReadsEachRunOfTheScript)
{
    // One run and its outcome. For a run that is not recorded, kind, time and expiry are
    // placeholders that the loop never compares.
    struct Case {
        const char* name;
        ScriptRun run;
        bool recorded;
        LeaseEventKind kind;
        int64_t time;
        int64_t expiry;
        const char* why; // when not recorded; "" for a run passed over
    };
    // The expiry text is left empty here and in the next run, so the end of the lease can only
    // come from now plus the given seconds: kNow + 600 for the length, kNow + 300 for the time
    // left.
    ScriptRun withLength = run("add", "");
    withLength.leaseLength = "600";
    ScriptRun withRemaining = run("old", "");
    withRemaining.timeRemaining = "300";
    // Action and expiry are good ones, so the missing client is the only reason left for not
    // recording the run.
    ScriptRun noClient = run("add", "1800003600");
    noClient.client.clear();
    ScriptRun brokenName = run("add", "1800003600");
    brokenName.hostname = "a\nb";
    // A "del" splits in two by its expiry. Ahead of now, it is a release at kNow; at or before
    // now, it is an expiry stamped with the moment the lease ended, so 1799999000 and not the
    // later time of the report. An expiry of "0" or none at all is a release with expiry 0. An
    // empty interface makes an "old" run pass without an event, yet a "del" is still recorded.
    const Case cases[] = {
        {"grant", run("add", "1800003600"), true, LeaseEventKind::Granted, kNow, 1800003600, ""},
        {"renewal", run("old", "1800007200"), true, LeaseEventKind::Renewed, kNow, 1800007200, ""},
        {"release with time left", run("del", "1800003600"), true, LeaseEventKind::Released, kNow, 1800003600, ""},
        {"expiry reported late", run("del", "1799999000", ""), true, LeaseEventKind::Expired, 1799999000, 1799999000,
         ""},
        {"expiry at its second", run("del", "1800000000"), true, LeaseEventKind::Expired, kNow, kNow, ""},
        {"release of an infinite lease", run("del", "0"), true, LeaseEventKind::Released, kNow, 0, ""},
        {"release without an expiry told", run("del", ""), true, LeaseEventKind::Released, kNow, 0, ""},
        {"grant by lease length", withLength, true, LeaseEventKind::Granted, kNow, kNow + 600, ""},
        {"renewal by time left", withRemaining, true, LeaseEventKind::Renewed, kNow, kNow + 300, ""},
        {"dnsmasq reading its file back", run("old", "1800003600", ""), false, {}, 0, 0, ""},
        {"arp event", run("arp-add", "1800003600"), false, {}, 0, 0, ""},
        {"init", run("init", ""), false, {}, 0, 0, ""},
        {"grant without expiry", run("add", ""), false, {}, 0, 0, "no expiry that reads as seconds"},
        {"expiry that is no number", run("del", "soon"), false, {}, 0, 0, "no expiry that reads as seconds"},
        {"no client", noClient, false, {}, 0, 0, "no client or address"},
        {"line break in a host name",
         brokenName,
         false,
         {},
         0,
         0,
         "a value of more than 1024 bytes or with a control character"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Starts with a text no case expects, so comparing with "" proves that the call itself
        // empties the reason, both for a recorded event and for a run passed over.
        std::string why = "untouched";
        const std::optional<LeaseEvent> e = orva::leaseEventOf(c.run, kNow, &why);
        // Fatal, because the checks below dereference the event.
        ASSERT_EQ(e.has_value(), c.recorded);
        if (!c.recorded) {
            EXPECT_EQ(why, c.why);
            continue;
        }
        EXPECT_EQ(why, "");
        EXPECT_EQ(e->kind, c.kind);
        EXPECT_EQ(e->time, c.time);
        EXPECT_EQ(e->expiry, c.expiry);
        EXPECT_EQ(e->client, "02:13:00:00:00:aa");
        EXPECT_EQ(e->ip, "10.213.0.137");
        // Compared with the run's own value and not with "eth0", as the late expiry comes without
        // an interface.
        EXPECT_EQ(e->ifname, c.run.interface);
    }
}

// Each helper opens its own HistoryDb on the same path, so what one connection wrote is read back
// from the file by another.
class LeaseHistoryTest : public orva_test::ModuleTest {
protected:
    // The path as the operating system sees it, for opening the database and for symlink(). The
    // calls on root, such as exists() and write(), take the unmapped path instead.
    std::string dbPath() const { return root.path(orva::kHistoryDatabasePath); }

    // Fills a caller's object instead of returning one, since the ASSERT macros work only in
    // functions that return void. A fatal failure leaves this helper, not the test that called it.
    void openWriter(HistoryDb& db) const
    {
        ASSERT_EQ(db.openForWriting(dbPath(), 1000, orva::kLeaseEventSchema), HistoryOpen::Ready) << db.error();
    }

    // Derives the host name and expiry from the other arguments, and tests lean on that: an event
    // at 200 on fd00::1 has host name "h-fd00::1" and expiry 3800. Client and client id are passed
    // on as given.
    static LeaseEvent event(int64_t time, LeaseEventKind kind, const std::string& ip, const std::string& client,
                            const std::string& clientId = "")
    {
        LeaseEvent e;
        e.time = time;
        e.kind = kind;
        e.ip = ip;
        e.client = client;
        e.clientId = clientId;
        e.hostname = "h-" + ip;
        e.ifname = "eth0";
        e.expiry = time + 3600;
        return e;
    }

    // Records the events in the order given over one connection. The "now" is kNow and not the
    // event's time, so events stamped 100 or 200 are decades old to the retention; the tests that
    // record them with the default retention expect them to stay.
    void record(const std::vector<LeaseEvent>& events,
                const orva::LeaseRetention& retention = orva::LeaseRetention()) const
    {
        HistoryDb db;
        openWriter(db);
        for (const LeaseEvent& e : events) {
            std::string error;
            ASSERT_TRUE(orva::recordLeaseEvent(db, e, retention, kNow, &error)) << error;
            EXPECT_EQ(error, "");
        }
    }

    // Reduces a page to its event times, in the order the query returned them, which lets a test
    // compare selection and order at once. The total may exceed the number of times returned, as
    // it is not cut by offset and limit.
    std::vector<int64_t> timesOf(const orva::LeaseHistoryQuery& query, int64_t* total = nullptr) const
    {
        HistoryDb db;
        EXPECT_EQ(db.openForReading(dbPath(), 100, orva::kLeaseEventTable), HistoryOpen::Ready) << db.error();
        orva::LeaseHistoryPage page;
        EXPECT_EQ(orva::listLeaseEvents(db, query, page), HistoryOpen::Ready) << db.error();
        std::vector<int64_t> times;
        for (const LeaseEvent& e : page.events)
            times.push_back(e.time);
        if (total != nullptr)
            *total = page.total;
        return times;
    }

    // Counts through the total of an unfiltered query, so the page limit does not matter. The
    // start value of -1 keeps a total that was never set from passing for an empty table.
    int64_t rows() const
    {
        int64_t total = -1;
        timesOf(orva::LeaseHistoryQuery(), &total);
        return total;
    }
};

// The file is made with its folders, in WAL mode, and an event comes back
// whole.
TEST_F(LeaseHistoryTest, RecordsAnEventWhole)
{
    // Client and client id differ, so swapping the two columns on the way in or out would show.
    LeaseEvent e = event(kNow, LeaseEventKind::Granted, "10.213.0.137", "02:13:00:00:00:10", "01:02:13:00:00:00:10");
    record({e});
    HistoryDb db;
    ASSERT_EQ(db.openForReading(dbPath(), 100, orva::kLeaseEventTable), HistoryOpen::Ready);
    // WAL mode is stored in the database file itself, so this separate reading connection sees
    // what the writer chose.
    orva::Statement mode(db, "PRAGMA journal_mode");
    ASSERT_EQ(mode.step(), SQLITE_ROW);
    EXPECT_EQ(mode.text(0), "wal");
    orva::LeaseHistoryPage page;
    ASSERT_EQ(orva::listLeaseEvents(db, orva::LeaseHistoryQuery(), page), HistoryOpen::Ready);
    ASSERT_EQ(page.events.size(), 1u);
    const LeaseEvent& got = page.events[0];
    EXPECT_EQ(got.time, e.time);
    EXPECT_EQ(got.kind, e.kind);
    EXPECT_EQ(got.ip, e.ip);
    EXPECT_EQ(got.client, e.client);
    EXPECT_EQ(got.clientId, e.clientId);
    EXPECT_EQ(got.hostname, e.hostname);
    EXPECT_EQ(got.ifname, e.ifname);
    EXPECT_EQ(got.expiry, e.expiry);
}

// By address, by client (its client or client id), in a time range with both
// ends included, newest first, paged with the total of all that match.
TEST_F(LeaseHistoryTest, AnswersByAddressClientAndTime)
{
    // The release at 300 carries no client id, so "aa" finds it and "01:aa" does not. Two events
    // share the time 500, on different addresses, which gives the paging a tie to cut through.
    record({
        event(100, LeaseEventKind::Granted, "10.0.0.1", "aa", "01:aa"),
        event(200, LeaseEventKind::Renewed, "10.0.0.1", "aa", "01:aa"),
        event(300, LeaseEventKind::Released, "10.0.0.1", "aa"),
        event(400, LeaseEventKind::Granted, "10.0.0.1", "bb"),
        event(500, LeaseEventKind::Granted, "10.0.0.2", "aa"),
        event(500, LeaseEventKind::Expired, "fd00::1", "00:01:00:01"),
    });
    struct Case {
        const char* name;
        orva::LeaseHistoryQuery query;
        std::vector<int64_t> times;
        int64_t total;
    };
    // An empty address or client sets no condition, and offset and limit default to a page that
    // holds every event of this test.
    auto query = [](const std::string& ip, const std::string& client, int64_t from, int64_t to, size_t offset = 0,
                    size_t limit = 100) {
        orva::LeaseHistoryQuery q;
        q.ip = ip;
        q.client = client;
        q.from = from;
        q.to = to;
        q.offset = offset;
        q.limit = limit;
        return q;
    };
    const int64_t any = std::numeric_limits<int64_t>::max();
    // For the page case the matching times are 500, 500, 400, 300, 200, 100; skipping one and
    // taking two leaves 500 and 400 with a total of 6. Only times are compared, so it does not
    // matter which of the two events at 500 comes first. Past the end the page is empty but the
    // total is still 6.
    const Case cases[] = {
        {"an address", query("10.0.0.1", "", 0, any), {400, 300, 200, 100}, 4},
        {"a client", query("", "aa", 0, any), {500, 300, 200, 100}, 4},
        {"a client by its client id", query("", "01:aa", 0, any), {200, 100}, 2},
        {"an IPv6 client", query("fd00::1", "00:01:00:01", 0, any), {500}, 1},
        {"address and client", query("10.0.0.1", "bb", 0, any), {400}, 1},
        {"a range, both ends included", query("10.0.0.1", "", 200, 300), {300, 200}, 2},
        {"a range before everything", query("", "", 0, 99), {}, 0},
        {"a page", query("", "", 0, any, 1, 2), {500, 400}, 6},
        {"a page past the end", query("", "", 0, any, 10, 2), {}, 6},
        {"no such address", query("10.0.0.9", "", 0, any), {}, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        int64_t total = -1;
        EXPECT_EQ(timesOf(c.query, &total), c.times);
        EXPECT_EQ(total, c.total);
    }
}

// Last seen is the latest grant, renewal or release, by client or client
// id, whichever is later; an expiry is no contact.
TEST_F(LeaseHistoryTest, LastSeenIsTheLatestContact)
{
    // Recorded out of time order, so the latest contact has to be found by time and not by
    // insertion. The client id 01:aa also appears under the client cc, which makes its answer
    // (300) later than that of aa (200). The expiry at 900 would win for aa if it counted as
    // contact, and dd has nothing but an expiry.
    record({
        event(100, LeaseEventKind::Granted, "10.0.0.1", "aa", "01:aa"),
        event(200, LeaseEventKind::Renewed, "10.0.0.1", "aa", "01:aa"),
        event(900, LeaseEventKind::Expired, "10.0.0.1", "aa"),
        event(300, LeaseEventKind::Granted, "10.0.0.2", "cc", "01:aa"),
        event(150, LeaseEventKind::Expired, "10.0.0.3", "dd"),
    });
    HistoryDb db;
    ASSERT_EQ(db.openForReading(dbPath(), 100, orva::kLeaseEventTable), HistoryOpen::Ready);
    std::vector<orva::LastSeen> seen;
    ASSERT_EQ(orva::lastSeenOf(db, {"aa", "01:aa", "dd", "zz"}, seen), HistoryOpen::Ready);
    // Answers come one per client asked, in the order asked, also for dd and zz, which have no
    // contact. The size must hold before the indexing below.
    ASSERT_EQ(seen.size(), 4u);
    EXPECT_TRUE(seen[0].seen);
    EXPECT_EQ(seen[0].event.time, 200);
    EXPECT_EQ(seen[0].event.kind, LeaseEventKind::Renewed);
    EXPECT_TRUE(seen[1].seen);
    EXPECT_EQ(seen[1].event.time, 300);
    EXPECT_EQ(seen[1].event.ip, "10.0.0.2");
    EXPECT_FALSE(seen[2].seen);
    EXPECT_FALSE(seen[3].seen);
}

// The count bound keeps the newest events; the age bound takes what is
// older; each pass deletes at most a batch per bound.
TEST_F(LeaseHistoryTest, PrunesToItsBoundsInBatches)
{
    // With pruneEvery at 1 the table is already down to its bound when the last event has been
    // recorded, without a separate pass.
    orva::LeaseRetention keepFive;
    keepFive.maxEvents = 5;
    keepFive.pruneEvery = 1;
    std::vector<LeaseEvent> events;
    // The times run from kNow - 99 to kNow - 88, so the newest five are kNow - 88 down to kNow -
    // 92.
    for (int64_t i = 1; i <= 12; ++i)
        events.push_back(event(kNow - 100 + i, LeaseEventKind::Granted, "10.0.0.1", "aa"));
    record(events, keepFive);
    orva::LeaseHistoryQuery all;
    EXPECT_EQ(timesOf(all), (std::vector<int64_t>{kNow - 88, kNow - 89, kNow - 90, kNow - 91, kNow - 92}));

    orva::LeaseRetention tenDays;
    tenDays.maxAgeSeconds = 10 * 86400;
    tenDays.pruneBatch = 2;
    tenDays.pruneEvery = 0; // by hand below
    record({event(kNow - 11 * 86400, LeaseEventKind::Granted, "10.0.0.9", "old"),
            event(kNow - 12 * 86400, LeaseEventKind::Granted, "10.0.0.9", "old"),
            event(kNow - 13 * 86400, LeaseEventKind::Granted, "10.0.0.9", "old")},
           tenDays);
    // The five kept above plus three that are too old: recording with pruneEvery at 0 deleted
    // nothing.
    EXPECT_EQ(rows(), 8);
    HistoryDb db;
    openWriter(db);
    std::string error;
    // Three events are beyond ten days and a batch is two, so the passes delete 2, then 1, then 0.
    // The five recent ones are under two minutes old and stay.
    EXPECT_EQ(orva::pruneLeaseEvents(db, tenDays, kNow, &error), 2) << error;
    EXPECT_EQ(orva::pruneLeaseEvents(db, tenDays, kNow, &error), 1) << error;
    EXPECT_EQ(orva::pruneLeaseEvents(db, tenDays, kNow, &error), 0) << error;
    EXPECT_EQ(rows(), 5);
}

// A reader never makes the file; a file without the table, a file that is no
// database and a link in its place are told apart.
TEST_F(LeaseHistoryTest, ReaderTellsWhatItFound)
{
    HistoryDb db;
    EXPECT_EQ(db.openForReading(dbPath(), 100, orva::kLeaseEventTable), HistoryOpen::Missing);
    EXPECT_FALSE(root.exists(orva::kHistoryDatabasePath));

    // SQLite takes an empty file for a valid database without tables, hence Missing and not
    // Failed.
    root.write(orva::kHistoryDatabasePath, "");
    EXPECT_EQ(db.openForReading(dbPath(), 100, orva::kLeaseEventTable), HistoryOpen::Missing);

    // Long enough to be read as a database, but without SQLite's file header.
    root.write(orva::kHistoryDatabasePath, std::string(8192, 'x'));
    EXPECT_EQ(db.openForReading(dbPath(), 100, orva::kLeaseEventTable), HistoryOpen::Failed);
    EXPECT_NE(db.error().find("not a database"), std::string::npos) << db.error();

    // The name must be free first, as symlink() fails on an existing one. The link's target
    // exists, so the refusal comes from the link and not from a missing file.
    root.remove(orva::kHistoryDatabasePath);
    ASSERT_EQ(symlink("/etc/passwd", dbPath().c_str()), 0);
    EXPECT_EQ(db.openForReading(dbPath(), 100, orva::kLeaseEventTable), HistoryOpen::Failed);
    EXPECT_NE(db.error().find("symbolic link"), std::string::npos) << db.error();
    // A writer must refuse the link as well, or it would open the file the link points to.
    HistoryDb writer;
    EXPECT_EQ(writer.openForWriting(dbPath(), 100, orva::kLeaseEventSchema), HistoryOpen::Failed);
}

// The list's members, each refused with its own words.
TEST_F(LeaseHistoryTest, ListRefusesBadMembers)
{
    struct Case {
        const char* params;
        const char* desc;
    };
    // In these raw strings the \n reaches the JSON parser as an escape and becomes a real line
    // break in the client. 1.5 and true are listed because JsonCpp would convert both to an
    // integer if asked. The limits tried, 0 and 1001, lie just outside the range.
    const Case cases[] = {
        {R"({"address": 5})", "address is not a string"},
        {R"({"address": "10.0.0.256"})", "address is not an IPv4 or IPv6 address"},
        {R"({"client": ["aa"]})", "client is not a client text of at most 1024 bytes on one line"},
        {R"({"client": "a\nb"})", "client is not a client text of at most 1024 bytes on one line"},
        {R"({"from": "yesterday"})", "from is not a Unix time in whole seconds"},
        {R"({"to": 1.5})", "to is not a Unix time in whole seconds"},
        {R"({"to": true})", "to is not a Unix time in whole seconds"},
        {R"({"from": 200, "to": 100})", "from is after to"},
        {R"({"limit": 0})", "limit must be 1 to 1000"},
        {R"({"limit": 1001})", "limit must be 1 to 1000"},
        {R"({"offset": -1})", "offset must be 0 to 2147483647"},
    };
    // Nothing has been recorded in this test, and a missing history alone would give a successful
    // reply, so these errors can only come from the members. The code is the same for each, which
    // leaves the description to tell them apart.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.params);
        expectErrorReply(callApi(kHistoryApi, 1, "list", orva_test::parseJson(c.params)), 4302, c.desc);
    }
    // An absent list is refused like one of the wrong type, and a single bad entry refuses the
    // whole request, even after a good one.
    const Case lastSeenCases[] = {
        {R"({})", "clients is not a list of clients"},
        {R"({"clients": "aa"})", "clients is not a list of clients"},
        {R"({"clients": ["aa", 5]})",
         "clients holds a value that is no client text of at most 1024 bytes on one line"},
        {R"({"clients": [""]})", "clients holds a value that is no client text of at most 1024 bytes on one line"},
    };
    for (const Case& c : lastSeenCases) {
        SCOPED_TRACE(c.params);
        expectErrorReply(callApi(kHistoryApi, 1, "lastseen", orva_test::parseJson(c.params)), 4302, c.desc);
    }
    // One client more than allowed, each valid by itself, so only the count can be refused.
    // Repeats of the same client count too.
    Json::Value many(Json::objectValue);
    for (int i = 0; i < 1001; ++i)
        many["clients"].append("aa");
    expectErrorReply(callApi(kHistoryApi, 1, "lastseen", many), 4302, "clients holds more than 1000 clients");
}

// The list's reply: an address in any spelling, a client in any letter case.
TEST_F(LeaseHistoryTest, ListRepliesTheEvents)
{
    // Stored in the short lower-case spelling; the request below writes both values differently,
    // so it matches only if they are normalized before the search.
    record({event(100, LeaseEventKind::Granted, "fd00::1", "00:01:00:01:aa"),
            event(200, LeaseEventKind::Released, "fd00::1", "00:01:00:01:aa")});
    const orva_test::ApiReply reply =
        callApi(kHistoryApi, 1, "list",
                orva_test::parseJson(R"({"address": "FD00:0::1", "client": "00:01:00:01:AA", "limit": 1})"));
    ASSERT_FALSE(reply.error) << reply.body.toStyledString();
    // Limit 1 keeps just the newer event while the total still says 2. The whole body is compared,
    // so an added or renamed member fails here as well.
    EXPECT_EQ(reply.body, orva_test::parseJson(R"({"available": true, "note": "", "total": 2, "offset": 0, "limit": 1,
        "historyList": [{"time": 200, "event": "released", "ip": "fd00::1", "client": "00:01:00:01:aa",
                         "clientId": "", "hostname": "h-fd00::1", "ifname": "eth0", "expiry": 3800}]})"));
}

// A missing, a locked and a damaged history give an empty one with a note;
// the reply stays a success.
TEST_F(LeaseHistoryTest, AHistoryThatCannotBeReadIsEmptyWithANote)
{
    // Called without parameters, so the list also has to cope with none given.
    auto listed = [] { return callApi(kHistoryApi, 1, "list"); };
    orva_test::ApiReply reply = listed();
    ASSERT_FALSE(reply.error);
    EXPECT_EQ(reply.body["available"], false);
    EXPECT_EQ(reply.body["note"], "no lease event has been recorded yet");
    EXPECT_EQ(reply.body["historyList"], Json::Value(Json::arrayValue));

    record({event(100, LeaseEventKind::Granted, "10.0.0.1", "aa")});
    // Must stay open until the end of the test: in exclusive locking mode SQLite keeps the file
    // lock after COMMIT, until the connection closes or leaves that mode.
    HistoryDb holder;
    openWriter(holder);
    // A writer that keeps the file locked exclusively, as no recorder does,
    // shuts readers out even in WAL mode.
    ASSERT_TRUE(holder.exec("PRAGMA locking_mode=EXCLUSIVE; BEGIN EXCLUSIVE; "
                            "INSERT INTO lease_event (time, event, ip, client, client_id, hostname, ifname, expiry)"
                            " VALUES (1, 'granted', 'x', 'x', '', '', '', 0); COMMIT;"))
        << holder.error();
    reply = listed();
    ASSERT_FALSE(reply.error);
    EXPECT_EQ(reply.body["available"], false);
    EXPECT_EQ(reply.body["note"], "the lease history is busy; try again in a moment");
    // The file holds rows by now, so 0 here means "not read" and not "nothing there"; available is
    // what tells the two apart.
    EXPECT_EQ(reply.body["total"], 0);

    // Each client asked for still gets its row. "aa" does have a grant on file, so seen is false
    // only because the history could not be read, and a caller has to look at available first.
    reply = callApi(kHistoryApi, 1, "lastseen", orva_test::parseJson(R"({"clients": ["aa"]})"));
    ASSERT_FALSE(reply.error);
    EXPECT_EQ(reply.body["available"], false);
    EXPECT_EQ(reply.body["lastSeen"][0]["seen"], false);
    EXPECT_EQ(reply.body["lastSeen"][0]["client"], "aa");
}

// Offline: the reserved clients without a running lease, each with when it
// was last seen, or never.
TEST_F(LeaseHistoryTest, ListsReservedClientsWithoutALeaseAsOffline)
{
    // Ties the lease log to the same fixed time as the history, so the expiries written below are
    // running or over whatever the real date.
    orva_test::FakeLeaseClock clock(kNow);
    root.write(orva_test::kStatic, "dhcp-host=02:13:00:00:00:10,laptop,10.213.0.50,86400\n"
                                   "dhcp-host=02:13:00:00:00:20,printer,10.213.0.51,86400\n"
                                   "dhcp-host=02:13:00:00:00:30,phone,10.213.0.52,86400\n");
    // The laptop holds a lease; the phone's ended a minute ago.
    root.write(orva_test::kLog, clock.at(3600) + " 02:13:00:00:00:10 10.213.0.50 laptop eth0\n" + clock.at(-60) +
                                    " 02:13:00:00:00:30 10.213.0.52 phone eth0\n");
    // The phone's last contact comes from this event, kNow - 7200 = 1799992800, and not from the
    // end of its lease in the log, kNow - 60.
    record({event(kNow - 7200, LeaseEventKind::Granted, "10.213.0.52", "02:13:00:00:00:30")});

    const orva_test::ApiReply reply = callApi(kHistoryApi, 1, "offline");
    ASSERT_FALSE(reply.error) << reply.body.toStyledString();
    // The laptop is missing because its lease runs; the phone is listed although its ended lease
    // still has a line in the log. The printer has no event, which gives seen false with 0 and an
    // empty address.
    EXPECT_EQ(reply.body, orva_test::parseJson(R"({"available": true, "note": "", "offlineList": [
        {"client": "02:13:00:00:00:20", "ip": "10.213.0.51", "hostname": "printer", "seen": false, "lastSeen": 0,
         "lastIp": ""},
        {"client": "02:13:00:00:00:30", "ip": "10.213.0.52", "hostname": "phone", "seen": true,
         "lastSeen": 1799992800, "lastIp": "10.213.0.52"}]})"))
        << reply.body.toStyledString();
}

} // namespace
