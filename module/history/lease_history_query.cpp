/*
 * Builds SQL from a filter, runs it as prepared statements and turns the rows into LeaseEvent
 * values. The paged listing uses one condition twice, to count and then to fetch; whereOf writes
 * its text and bindQuery supplies its values, so the two must agree on which parameters exist. The
 * last-contact lookup has fixed SQL, run twice per client. SQLite errors are reported through the
 * HistoryDb.
 */
#include "lease_history_query.h"

#include <sqlite3.h>

#include <string>

namespace orva {

namespace {

// eventAt reads these columns by position, so a change of order here must be made there too.
constexpr const char* kColumns = "time, event, ip, client, client_id, hostname, ifname, expiry";

// The conditions of a query; parameters ?1 .. ?4 are from, to, ip and client.
std::string whereOf(const LeaseHistoryQuery& query)
{
    std::string where = " WHERE time BETWEEN ?1 AND ?2";
    if (!query.ip.empty())
        where += " AND ip = ?3";
    if (!query.client.empty())
        where += " AND (client = ?4 OR (client_id = ?4 AND client_id <> ''))";
    return where;
}

// Tests the same fields as whereOf: where the count's SQL lacks ?3 or ?4, SQLite rejects binding
// them as out of range.
void bindQuery(Statement& stmt, const LeaseHistoryQuery& query)
{
    stmt.bind(1, query.from).bind(2, query.to);
    if (!query.ip.empty())
        stmt.bind(3, query.ip);
    if (!query.client.empty())
        stmt.bind(4, query.client);
}

LeaseEvent eventAt(const Statement& row)
{
    LeaseEvent e;
    e.time = row.integer(0);
    const std::string name = row.text(1);
    for (LeaseEventKind kind :
         {LeaseEventKind::Granted, LeaseEventKind::Renewed, LeaseEventKind::Released, LeaseEventKind::Expired}) {
        if (name == leaseEventName(kind))
            e.kind = kind;
    }
    e.ip = row.text(2);
    e.client = row.text(3);
    e.clientId = row.text(4);
    e.hostname = row.text(5);
    e.ifname = row.text(6);
    e.expiry = row.integer(7);
    return e;
}

// SQLITE_OK is passed when a statement could not be prepared; the error code is then taken from
// the connection.
HistoryOpen failure(HistoryDb& db, int rc)
{
    return db.fail(rc != SQLITE_OK ? rc : sqlite3_errcode(db.handle()));
}

// A plain cast could turn a huge size_t negative, and SQLite reads a negative LIMIT as no limit.
int64_t clamped(size_t value)
{
    return value > static_cast<size_t>(std::numeric_limits<int64_t>::max()) ? std::numeric_limits<int64_t>::max()
                                                                            : static_cast<int64_t>(value);
}

} // namespace

HistoryOpen listLeaseEvents(HistoryDb& db, const LeaseHistoryQuery& query, LeaseHistoryPage& page)
{
    page = LeaseHistoryPage();
    const std::string where = whereOf(query);
    Statement count(db, ("SELECT count(*) FROM lease_event" + where).c_str());
    if (!count)
        return failure(db, SQLITE_OK);
    bindQuery(count, query);
    // count(*) yields a row even when nothing matches, so any other result is an error.
    if (const int rc = count.step(); rc != SQLITE_ROW)
        return failure(db, rc);
    page.total = count.integer(0);

    const std::string select = std::string("SELECT ") + kColumns + " FROM lease_event" + where +
                               " ORDER BY time DESC, id DESC LIMIT ?5 OFFSET ?6";
    Statement rows(db, select.c_str());
    if (!rows)
        return failure(db, SQLITE_OK);
    bindQuery(rows, query);
    rows.bind(5, clamped(query.limit)).bind(6, clamped(query.offset));
    int rc = SQLITE_OK;
    while ((rc = rows.step()) == SQLITE_ROW)
        page.events.push_back(eventAt(rows));
    return rc == SQLITE_DONE ? HistoryOpen::Ready : failure(db, rc);
}

HistoryOpen lastSeenOf(HistoryDb& db, const std::vector<std::string>& clients, std::vector<LastSeen>& out)
{
    out.assign(clients.size(), LastSeen());
    // Two lookups, each newest first along its own index; the later wins.
    const std::string tail = " AND event <> 'expired' ORDER BY time DESC, id DESC LIMIT 1";
    Statement byClient(db,
                       (std::string("SELECT ") + kColumns + " FROM lease_event WHERE client = ?1" + tail).c_str());
    Statement byClientId(db, (std::string("SELECT ") + kColumns +
                              " FROM lease_event WHERE client_id = ?1 AND client_id <> ''" + tail)
                                 .c_str());
    if (!byClient || !byClientId)
        return failure(db, SQLITE_OK);
    for (size_t i = 0; i < clients.size(); ++i) {
        for (Statement* lookup : {&byClient, &byClientId}) {
            // SQLite refuses new bindings on a statement that was stepped and not yet reset.
            lookup->reset();
            lookup->bind(1, clients[i]);
            const int rc = lookup->step();
            if (rc == SQLITE_ROW) {
                LeaseEvent e = eventAt(*lookup);
                // With time 100 from the client lookup and 160 from the client id lookup, 160
                // wins; on equal times the first stays.
                if (!out[i].seen || e.time > out[i].event.time)
                    out[i] = LastSeen{true, std::move(e)};
            } else if (rc != SQLITE_DONE) {
                return failure(db, rc);
            }
        }
    }
    return HistoryOpen::Ready;
}

} // namespace orva
