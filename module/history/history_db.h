// The history database: one SQLite file, <root>/var/lib/dhcpd/history.db,
// in WAL mode, so that its readers (the module's calls) never wait for its
// writer (the lease recorder that dnsmasq's lease script runs) nor the other
// way round. Each part that keeps history there owns its tables and names
// them in history_schema with their version; the lease events are the
// table lease_event.
#ifndef ORVA_HISTORY_HISTORY_DB_H
#define ORVA_HISTORY_HISTORY_DB_H

#include <cstdint>
#include <string>

struct sqlite3;
struct sqlite3_stmt;

namespace orva {

// The appliance path of the database.
constexpr const char* kHistoryDatabasePath = "/var/lib/dhcpd/history.db";

// How an open went.
enum class HistoryOpen {
    Ready,
    Missing, // no database yet (nothing recorded so far); readers only
    Busy,    // another connection held a lock past the wait
    Failed,  // anything else: a damaged file, a link in its place, no memory
};

// One connection; closed when it goes.
class HistoryDb {
public:
    HistoryDb() = default;
    ~HistoryDb();
    HistoryDb(const HistoryDb&) = delete;
    HistoryDb& operator=(const HistoryDb&) = delete;

    // For a writer: creates the file (and its missing folders), puts it in
    // WAL mode and runs schema (CREATE ... IF NOT EXISTS statements of the
    // writer's own tables). A lock is waited for at most busyMillis. Never
    // opens through a symbolic link.
    HistoryOpen openForWriting(const std::string& realPath, int busyMillis, const char* schema);
    // For the module's calls: read only, never creating anything. A
    // database without the table a reader needs reads as Missing.
    HistoryOpen openForReading(const std::string& realPath, int busyMillis, const char* table);

    sqlite3* handle() const { return db_; }
    // SQLite's words about the last failure, or the open's own.
    const std::string& error() const { return error_; }
    // Runs statements that return no rows (no parameters).
    bool exec(const char* sql);
    // Records the failure of the last call into error() and says what it was.
    HistoryOpen fail(int code);

private:
    void close();
    sqlite3* db_ = nullptr;
    std::string error_;
};

// One prepared statement; finalized when it goes. Parameters are bound by
// position, from 1: a value never becomes part of the SQL text.
class Statement {
public:
    Statement(HistoryDb& db, const char* sql);
    ~Statement();
    Statement(const Statement&) = delete;
    Statement& operator=(const Statement&) = delete;

    explicit operator bool() const { return stmt_ != nullptr; }
    Statement& bind(int index, const std::string& text);
    Statement& bind(int index, int64_t value);
    // SQLITE_ROW, SQLITE_DONE or an error code.
    int step();
    void reset();
    int64_t integer(int column) const;
    std::string text(int column) const;

private:
    sqlite3_stmt* stmt_ = nullptr;
};

} // namespace orva

#endif
