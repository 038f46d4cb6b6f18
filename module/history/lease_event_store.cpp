/*
 * Appends lease events to the history database and keeps their table within an age and a size.
 * recordLeaseEvent inserts one event and, at regular ids, calls pruneLeaseEvents, which deletes
 * old rows in limited batches inside its own transaction. The tables of kLeaseEventSchema must
 * exist first, and the caller must have no transaction open when a prune may run, since SQLite
 * does not nest BEGIN.
 */
#include "lease_event_store.h"

#include <sqlite3.h>

namespace orva {

// The partial index on client_id serves the lookups that say
// "client_id <> ''" beside their match (most IPv4 clients send an id, IPv6
// ones never do).
const char* const kLeaseEventSchema = R"sql(
CREATE TABLE IF NOT EXISTS history_schema (part TEXT PRIMARY KEY, version INTEGER NOT NULL) WITHOUT ROWID;
CREATE TABLE IF NOT EXISTS lease_event (
    id INTEGER PRIMARY KEY,
    time INTEGER NOT NULL,
    event TEXT NOT NULL CHECK (event IN ('granted', 'renewed', 'released', 'expired')),
    ip TEXT NOT NULL,
    client TEXT NOT NULL,
    client_id TEXT NOT NULL,
    hostname TEXT NOT NULL,
    ifname TEXT NOT NULL,
    expiry INTEGER NOT NULL
);
CREATE INDEX IF NOT EXISTS lease_event_by_ip ON lease_event (ip, time);
CREATE INDEX IF NOT EXISTS lease_event_by_client ON lease_event (client, time);
CREATE INDEX IF NOT EXISTS lease_event_by_client_id ON lease_event (client_id, time) WHERE client_id <> '';
CREATE INDEX IF NOT EXISTS lease_event_by_time ON lease_event (time);
INSERT OR IGNORE INTO history_schema (part, version) VALUES ('lease_event', 1);
)sql";

namespace {

// Call this before any ROLLBACK, which would replace the connection's message.
bool failed(HistoryDb& db, int rc, std::string* error)
{
    db.fail(rc);
    *error = db.error();
    return false;
}

} // namespace

bool recordLeaseEvent(HistoryDb& db, const LeaseEvent& event, const LeaseRetention& retention, int64_t now,
                      std::string* error)
{
    Statement insert(db, "INSERT INTO lease_event (time, event, ip, client, client_id, hostname, ifname, expiry)"
                         " VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8)");
    if (!insert)
        return failed(db, sqlite3_errcode(db.handle()), error);
    insert.bind(1, event.time)
        .bind(2, std::string(leaseEventName(event.kind)))
        .bind(3, event.ip)
        .bind(4, event.client)
        .bind(5, event.clientId)
        .bind(6, event.hostname)
        .bind(7, event.ifname)
        .bind(8, event.expiry);
    if (const int rc = insert.step(); rc != SQLITE_DONE)
        return failed(db, rc, error);
    const int64_t id = sqlite3_last_insert_rowid(db.handle());
    // The insert has already committed by itself, so a failed prune cannot lose the event. With
    // pruneEvery 100, ids 100, 200 and so on trigger a prune; 0 or less turns it off and avoids a
    // division by zero.
    if (retention.pruneEvery > 0 && id % retention.pruneEvery == 0) {
        std::string pruneError;
        // The result is still true here, so a caller that wants to know of a failed prune must
        // look at *error as well.
        if (pruneLeaseEvents(db, retention, now, &pruneError) < 0)
            *error = "the event is recorded, but pruning failed: " + pruneError;
    }
    return true;
}

int64_t pruneLeaseEvents(HistoryDb& db, const LeaseRetention& retention, int64_t now, std::string* error)
{
    if (!db.exec("BEGIN IMMEDIATE")) {
        *error = db.error();
        return -1;
    }
    // Age goes by time and not by id, as an expiry reported late carries the earlier time at which
    // the lease ended. The LIMIT keeps each run short, and a backlog shrinks over several runs.
    Statement byAge(db, "DELETE FROM lease_event WHERE id IN"
                        " (SELECT id FROM lease_event WHERE time < ?1 ORDER BY time LIMIT ?2)");
    // Works from the highest id instead of counting rows: with a highest id of 1050 and maxEvents
    // 1000, ids up to 50 go. Gaps in the ids mean that fewer than maxEvents rows may remain. On an
    // empty table max(id) is NULL and nothing matches.
    Statement byCount(db, "DELETE FROM lease_event WHERE id IN (SELECT id FROM lease_event"
                          " WHERE id <= (SELECT max(id) FROM lease_event) - ?1 ORDER BY id LIMIT ?2)");
    int64_t deleted = 0;
    bool ok = byAge && byCount;
    if (ok) {
        byAge.bind(1, now - retention.maxAgeSeconds).bind(2, retention.pruneBatch);
        ok = byAge.step() == SQLITE_DONE;
        deleted += sqlite3_changes(db.handle());
    }
    if (ok) {
        byCount.bind(1, retention.maxEvents).bind(2, retention.pruneBatch);
        ok = byCount.step() == SQLITE_DONE;
        deleted += sqlite3_changes(db.handle());
    }
    if (!ok) {
        failed(db, sqlite3_errcode(db.handle()), error);
        db.exec("ROLLBACK");
        return -1;
    }
    if (!db.exec("COMMIT")) {
        *error = db.error();
        // A failed COMMIT can leave the transaction open, which would make the next BEGIN on this
        // connection fail.
        db.exec("ROLLBACK");
        return -1;
    }
    return deleted;
}

} // namespace orva
