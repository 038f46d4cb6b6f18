#include "history_db.h"

#include <sqlite3.h>

#include <sys/stat.h>

#include <cerrno>
#include <cstring>

namespace orva {

namespace {

// mkdir -p of the folder that holds path.
bool makeParentFolders(const std::string& path)
{
    for (size_t slash = path.find('/', 1); slash != std::string::npos; slash = path.find('/', slash + 1)) {
        const std::string folder = path.substr(0, slash);
        if (mkdir(folder.c_str(), 0755) != 0 && errno != EEXIST)
            return false;
    }
    return true;
}

bool isBusy(int code)
{
    const int primary = code & 0xff;
    return primary == SQLITE_BUSY || primary == SQLITE_LOCKED;
}

} // namespace

HistoryDb::~HistoryDb()
{
    close();
}

void HistoryDb::close()
{
    // Statements are finalized by their owners first; close_v2 would keep a
    // forgotten one from leaking the connection.
    if (db_ != nullptr)
        sqlite3_close_v2(db_);
    db_ = nullptr;
}

HistoryOpen HistoryDb::fail(int code)
{
    error_ = db_ != nullptr ? sqlite3_errmsg(db_) : sqlite3_errstr(code);
    return isBusy(code) ? HistoryOpen::Busy : HistoryOpen::Failed;
}

bool HistoryDb::exec(const char* sql)
{
    const int rc = sqlite3_exec(db_, sql, nullptr, nullptr, nullptr);
    if (rc != SQLITE_OK)
        fail(rc);
    return rc == SQLITE_OK;
}

HistoryOpen HistoryDb::openForWriting(const std::string& realPath, int busyMillis, const char* schema)
{
    close();
    if (!makeParentFolders(realPath)) {
        error_ = "cannot make the folder of " + realPath + ": " + strerror(errno);
        return HistoryOpen::Failed;
    }
    const int flags = SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOFOLLOW;
    if (int rc = sqlite3_open_v2(realPath.c_str(), &db_, flags, nullptr); rc != SQLITE_OK)
        return fail(rc);
    sqlite3_busy_timeout(db_, busyMillis);
    {
        // A file that is in WAL mode stays so; only a new one is switched.
        Statement mode(*this, "PRAGMA journal_mode=WAL");
        const int rc = mode ? mode.step() : SQLITE_ERROR;
        if (rc != SQLITE_ROW)
            return fail(rc);
        if (mode.text(0) != "wal") {
            error_ = "cannot put " + realPath + " in WAL mode (it is in " + mode.text(0) + " mode)";
            return HistoryOpen::Failed;
        }
    }
    // In WAL mode NORMAL loses no committed event to a crash of the
    // process, only the last ones to a power cut, and spares an fsync per
    // event while dnsmasq waits.
    //
    // A writer that runs once per event is mostly the only connection, and
    // its close folds the WAL into the file (a checkpoint with its fsync).
    // Keeping the WAL across runs was measured slower: each run's first
    // open then reads the whole WAL back to rebuild its index.
    if (!exec("PRAGMA synchronous=NORMAL") || !exec(schema))
        return isBusy(sqlite3_errcode(db_)) ? HistoryOpen::Busy : HistoryOpen::Failed;
    return HistoryOpen::Ready;
}

HistoryOpen HistoryDb::openForReading(const std::string& realPath, int busyMillis, const char* table)
{
    close();
    struct stat st;
    if (lstat(realPath.c_str(), &st) != 0) {
        error_ = realPath + ": " + strerror(errno);
        return errno == ENOENT ? HistoryOpen::Missing : HistoryOpen::Failed;
    }
    if (S_ISLNK(st.st_mode)) {
        error_ = realPath + " is a symbolic link; not opened";
        return HistoryOpen::Failed;
    }
    const int flags = SQLITE_OPEN_READONLY | SQLITE_OPEN_NOFOLLOW;
    if (int rc = sqlite3_open_v2(realPath.c_str(), &db_, flags, nullptr); rc != SQLITE_OK)
        return fail(rc);
    sqlite3_busy_timeout(db_, busyMillis);
    Statement exists(*this, "SELECT 1 FROM sqlite_master WHERE type = 'table' AND name = ?1");
    if (!exists)
        return fail(sqlite3_errcode(db_));
    switch (const int rc = exists.bind(1, std::string(table)).step()) {
    case SQLITE_ROW:
        return HistoryOpen::Ready;
    case SQLITE_DONE:
        error_ = realPath + " holds no " + table + " table yet";
        return HistoryOpen::Missing;
    default:
        return fail(rc);
    }
}

Statement::Statement(HistoryDb& db, const char* sql)
{
    if (sqlite3_prepare_v2(db.handle(), sql, -1, &stmt_, nullptr) != SQLITE_OK) {
        sqlite3_finalize(stmt_);
        stmt_ = nullptr;
    }
}

Statement::~Statement()
{
    sqlite3_finalize(stmt_);
}

Statement& Statement::bind(int index, const std::string& text)
{
    sqlite3_bind_text(stmt_, index, text.data(), static_cast<int>(text.size()), SQLITE_TRANSIENT);
    return *this;
}

Statement& Statement::bind(int index, int64_t value)
{
    sqlite3_bind_int64(stmt_, index, value);
    return *this;
}

int Statement::step()
{
    return stmt_ != nullptr ? sqlite3_step(stmt_) : SQLITE_MISUSE;
}

void Statement::reset()
{
    sqlite3_reset(stmt_);
}

int64_t Statement::integer(int column) const
{
    return sqlite3_column_int64(stmt_, column);
}

std::string Statement::text(int column) const
{
    const unsigned char* text = sqlite3_column_text(stmt_, column);
    const int size = sqlite3_column_bytes(stmt_, column);
    return text != nullptr ? std::string(reinterpret_cast<const char*>(text), static_cast<size_t>(size)) : "";
}

} // namespace orva
