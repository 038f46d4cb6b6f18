/*
 * Records configuration changes in SQLite, one row per change plus one row for each file it
 * touched, and reads them back. insertChange returns the id that replaceChangeFiles and
 * finishChange then use to swap the file list and to set the outcome. Writes of several statements
 * run inside a Transaction, so a change and its files are stored or dropped together. Reads turn
 * rows into entries through entryOf and attach the files with loadFiles. pruneChanges trims the
 * oldest entries but leaves pending ones. The tables of kChangeSchema must exist before any of
 * this runs.
 */
#include "change_store.h"

#include <sqlite3.h>

namespace orva {

// Running this again on an existing database leaves its rows and its recorded version as they are.
// The partial index holds just the pending rows, which is the condition pendingChanges asks for.
// No foreign key ties the two tables, so code that deletes a change must delete its files too.
const char* const kChangeSchema = R"sql(
CREATE TABLE IF NOT EXISTS history_schema (part TEXT PRIMARY KEY, version INTEGER NOT NULL) WITHOUT ROWID;
CREATE TABLE IF NOT EXISTS config_change (
    id INTEGER PRIMARY KEY,
    time INTEGER NOT NULL,
    caller TEXT NOT NULL,
    api TEXT NOT NULL,
    version INTEGER NOT NULL,
    method TEXT NOT NULL,
    ifname TEXT NOT NULL,
    params TEXT NOT NULL,
    state TEXT NOT NULL CHECK (state IN ('pending', 'done', 'failed', 'interrupted')),
    reply TEXT NOT NULL,
    pid INTEGER NOT NULL,
    reverts INTEGER NOT NULL
);
CREATE INDEX IF NOT EXISTS config_change_by_state ON config_change (state) WHERE state = 'pending';
CREATE TABLE IF NOT EXISTS config_change_file (
    change_id INTEGER NOT NULL,
    path TEXT NOT NULL,
    before_exists INTEGER NOT NULL,
    before TEXT NOT NULL,
    after_exists INTEGER NOT NULL,
    after TEXT NOT NULL,
    PRIMARY KEY (change_id, path)
) WITHOUT ROWID;
INSERT OR IGNORE INTO history_schema (part, version) VALUES ('config_change', 1);
)sql";

namespace {

// BEGIN IMMEDIATE ... COMMIT, rolled back unless committed.
class Transaction {
public:
    // IMMEDIATE takes the write lock at once, so a busy database shows up here and not halfway
    // through, and no other writer can get in between the statements that follow.
    explicit Transaction(HistoryDb& db) : db_(db), open_(db.exec("BEGIN IMMEDIATE")) {}
    // Callers declare their statements after the transaction, so these are finalized before this
    // rollback runs. An error message built in a return expression is also copied first, before
    // ROLLBACK can replace it.
    ~Transaction()
    {
        if (open_)
            db_.exec("ROLLBACK");
    }
    Transaction(const Transaction&) = delete;
    Transaction& operator=(const Transaction&) = delete;

    bool open() const { return open_; }
    bool commit()
    {
        // A COMMIT that fails can leave the transaction open, so open_ stays true and the
        // destructor rolls it back.
        open_ = !db_.exec("COMMIT");
        return !open_;
    }

private:
    HistoryDb& db_;
    bool open_;
};

// Fills *error from the connection's latest error unless it already holds a message, and returns
// false so that callers can return the call itself. Call it before another SQLite call on this
// connection replaces that error.
bool failed(HistoryDb& db, std::string* error)
{
    if (error->empty()) {
        db.fail(sqlite3_errcode(db.handle()));
        *error = db.error();
    }
    return false;
}

int64_t failedWith(HistoryDb& db, std::string* error, int64_t value)
{
    failed(db, error);
    return value;
}

// Runs inside the caller's transaction and leaves the error text to the caller. Two files with the
// same path break the primary key and fail the whole change.
bool insertFiles(HistoryDb& db, int64_t id, const std::vector<ChangedFile>& files)
{
    Statement insert(db,
                     "INSERT INTO config_change_file (change_id, path, before_exists, before, after_exists, after)"
                     " VALUES (?1, ?2, ?3, ?4, ?5, ?6)");
    if (!insert)
        return false;
    for (const ChangedFile& file : files) {
        insert.reset();
        // The flag tells a missing file from an empty one, as both store '' in a NOT NULL column:
        // nullopt gives 0 and '', an empty file gives 1 and ''.
        insert.bind(1, id)
            .bind(2, file.path)
            .bind(3, int64_t{file.before.has_value()})
            .bind(4, file.before.value_or(""))
            .bind(5, int64_t{file.after.has_value()})
            .bind(6, file.after.value_or(""));
        if (insert.step() != SQLITE_DONE)
            return false;
    }
    return true;
}

// entryOf reads these by position, so a column added or moved here must change there too.
constexpr const char* kEntryColumns =
    "id, time, caller, api, version, method, ifname, params, state, reply, pid, reverts";

ChangeEntry entryOf(const Statement& row)
{
    ChangeEntry entry;
    entry.id = row.integer(0);
    entry.time = row.integer(1);
    entry.caller = row.text(2);
    entry.api = row.text(3);
    entry.version = row.integer(4);
    entry.method = row.text(5);
    entry.ifname = row.text(6);
    entry.params = row.text(7);
    entry.state = row.text(8);
    entry.reply = row.text(9);
    entry.pid = row.integer(10);
    entry.reverts = row.integer(11);
    return entry;
}

// The entry's files; with their content or only their paths.
void loadFiles(HistoryDb& db, ChangeEntry& entry, bool content)
{
    // Both texts return five columns in the same order, so one loop reads either. Without content,
    // a file that existed comes back as an empty string and not as nullopt, which still shows
    // whether the change created or deleted it.
    Statement files(db, content ? "SELECT path, before_exists, before, after_exists, after FROM config_change_file"
                                  " WHERE change_id = ?1 ORDER BY path"
                                : "SELECT path, before_exists, '', after_exists, '' FROM config_change_file"
                                  " WHERE change_id = ?1 ORDER BY path");
    if (!files)
        return;
    files.bind(1, entry.id);
    while (files.step() == SQLITE_ROW) {
        ChangedFile file;
        file.path = files.text(0);
        if (files.integer(1) != 0)
            file.before = files.text(2);
        if (files.integer(3) != 0)
            file.after = files.text(4);
        entry.files.push_back(std::move(file));
    }
}

} // namespace

int64_t insertChange(HistoryDb& db, const ChangeEntry& entry, std::string* error)
{
    Transaction transaction(db);
    if (!transaction.open())
        return failedWith(db, error, int64_t{0});
    Statement insert(db, "INSERT INTO config_change (time, caller, api, version, method, ifname, params, state,"
                         " reply, pid, reverts) VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9, ?10, ?11)");
    if (!insert)
        return failedWith(db, error, int64_t{0});
    insert.bind(1, entry.time)
        .bind(2, entry.caller)
        .bind(3, entry.api)
        .bind(4, entry.version)
        .bind(5, entry.method)
        .bind(6, entry.ifname)
        .bind(7, entry.params)
        .bind(8, entry.state)
        .bind(9, entry.reply)
        .bind(10, entry.pid)
        .bind(11, entry.reverts);
    if (insert.step() != SQLITE_DONE)
        return failedWith(db, error, int64_t{0});
    // The file rows need this id as their change_id. SQLite numbers the rows of an empty table
    // from 1, which leaves 0 free to mean failure.
    const int64_t id = sqlite3_last_insert_rowid(db.handle());
    if (!insertFiles(db, id, entry.files) || !transaction.commit())
        return failedWith(db, error, int64_t{0});
    return id;
}

bool replaceChangeFiles(HistoryDb& db, int64_t id, const std::vector<ChangedFile>& files, std::string* error)
{
    Transaction transaction(db);
    if (!transaction.open())
        return failed(db, error);
    Statement clear(db, "DELETE FROM config_change_file WHERE change_id = ?1");
    // The old rows must go first, or a path in both lists would break the primary key. If any step
    // fails, the rollback brings the old list back.
    if (!clear || clear.bind(1, id).step() != SQLITE_DONE || !insertFiles(db, id, files) || !transaction.commit())
        return failed(db, error);
    return true;
}

bool finishChange(HistoryDb& db, int64_t id, const std::string& state, const std::string& reply, std::string* error)
{
    // A single statement commits by itself, so no Transaction is needed. The table's CHECK refuses
    // a state outside its four names, while an id without a row still returns true, since an
    // UPDATE that matches nothing ends in SQLITE_DONE.
    Statement update(db, "UPDATE config_change SET state = ?1, reply = ?2 WHERE id = ?3");
    if (!update || update.bind(1, state).bind(2, reply).bind(3, id).step() != SQLITE_DONE)
        return failed(db, error);
    return true;
}

std::vector<ChangeEntry> pendingChanges(HistoryDb& db)
{
    std::vector<ChangeEntry> entries;
    // The joined text is a temporary that lives until the constructor returns; SQLite keeps what
    // it needs of it in the prepared statement.
    Statement select(
        db, (std::string("SELECT ") + kEntryColumns + " FROM config_change WHERE state = 'pending'").c_str());
    while (select && select.step() == SQLITE_ROW)
        entries.push_back(entryOf(select));
    for (ChangeEntry& entry : entries)
        loadFiles(db, entry, true);
    return entries;
}

bool listChanges(HistoryDb& db, const ChangeQuery& query, ChangePage& page, std::string* error)
{
    // An empty filter matches every row: the statement stays one text.
    const std::string where = " FROM config_change WHERE (?1 = '' OR api = ?1) AND (?2 = '' OR ifname = ?2)";
    Statement count(db, ("SELECT count(*)" + where).c_str());
    Statement select(
        db, ("SELECT " + std::string(kEntryColumns) + where + " ORDER BY id DESC LIMIT ?3 OFFSET ?4").c_str());
    if (!count || !select)
        return failed(db, error);
    count.bind(1, query.api).bind(2, query.ifname);
    if (count.step() != SQLITE_ROW)
        return failed(db, error);
    // Counts all matching rows whatever the limit and offset: with 120 matches, offset 50 and
    // limit 50, total is 120 and the page holds the 51st to 100th newest.
    page.total = count.integer(0);
    select.bind(1, query.api).bind(2, query.ifname).bind(3, query.limit).bind(4, query.offset);
    int rc;
    while ((rc = select.step()) == SQLITE_ROW)
        page.entries.push_back(entryOf(select));
    // The loop also stops on an error, and only SQLITE_DONE shows that the list is whole. Entries
    // are appended, so the caller passes an empty page.
    if (rc != SQLITE_DONE)
        return failed(db, error);
    for (ChangeEntry& entry : page.entries)
        loadFiles(db, entry, false);
    return true;
}

std::optional<ChangeEntry> findChange(HistoryDb& db, int64_t id)
{
    Statement select(db, (std::string("SELECT ") + kEntryColumns + " FROM config_change WHERE id = ?1").c_str());
    if (!select || select.bind(1, id).step() != SQLITE_ROW)
        return std::nullopt;
    ChangeEntry entry = entryOf(select);
    loadFiles(db, entry, true);
    return entry;
}

// The transaction keeps the cut valid until both deletes are done. Pending entries count towards
// the bounds but are not deleted, since their calls have yet to be finished.
int64_t pruneChanges(HistoryDb& db, const ChangeRetention& retention, std::string* error)
{
    Transaction transaction(db);
    if (!transaction.open())
        return failedWith(db, error, int64_t{-1});
    // The newest entries that fit both bounds stay; every older one goes
    // with its files. A running total over the newest first finds the cut.
    Statement cut(db, "SELECT coalesce(max(id), 0) FROM (SELECT c.id AS id, row_number() OVER (ORDER BY c.id DESC)"
                      " AS n, sum(coalesce(f.bytes, 0)) OVER (ORDER BY c.id DESC) AS total FROM config_change c"
                      " LEFT JOIN (SELECT change_id, sum(length(CAST(before AS BLOB)) + length(CAST(after AS BLOB)))"
                      " AS bytes FROM config_change_file GROUP BY change_id) f ON f.change_id = c.id)"
                      " WHERE n > ?1 OR total > ?2");
    // Both n and total grow towards older entries, so the highest id over a bound marks the cut.
    // With maxChanges 3 and ids 1 to 5, id 2 has n = 4 and the cut is 2. With a 64 MiB bound and
    // 30, 30 and 10 MiB from the newest, the totals are 30, 60 and 70, so the third is the cut.
    // The cast to BLOB makes length count bytes, not characters.
    if (!cut || cut.bind(1, retention.maxChanges).bind(2, retention.maxContentBytes).step() != SQLITE_ROW)
        return failedWith(db, error, int64_t{-1});
    const int64_t last = cut.integer(0);
    if (last == 0)
        return 0;
    // Files go before their changes, because this subquery finds them through the config_change
    // rows; the other way round they would be left behind.
    Statement files(db, "DELETE FROM config_change_file WHERE change_id IN"
                        " (SELECT id FROM config_change WHERE id <= ?1 AND state <> 'pending')");
    Statement changes(db, "DELETE FROM config_change WHERE id <= ?1 AND state <> 'pending'");
    if (!files || !changes || files.bind(1, last).step() != SQLITE_DONE ||
        changes.bind(1, last).step() != SQLITE_DONE)
        return failedWith(db, error, int64_t{-1});
    // sqlite3_changes reports the latest DELETE alone, so this counts changes and not file rows.
    const int64_t deleted = sqlite3_changes(db.handle());
    if (!transaction.commit())
        return failedWith(db, error, int64_t{-1});
    return deleted;
}

} // namespace orva
