// The configuration changes in the history database: one row per call of a
// method that changes configuration, with the files it changed, their exact
// content before and after.
//
//   config_change (id, time, caller, api, version, method, ifname, params,
//                  state, reply, pid, reverts)
//   config_change_file (change_id, path, before_exists, before,
//                       after_exists, after)
//
// A change that writes files is recorded as "pending" before its journal
// (so before the first of its files is renamed) and marked "done" or
// "failed" once its reply is known; a pending row whose process is gone is
// one whose call was killed between the two, and is marked "interrupted".
// The history keeps the newest 1000 changes and at most 64 MiB of file
// content, whichever bound is reached first: a restore of a large document
// weighs what the document weighs.
#ifndef ORVA_HISTORY_CHANGE_STORE_H
#define ORVA_HISTORY_CHANGE_STORE_H

#include "history_db.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace orva {

extern const char* const kChangeSchema;
constexpr const char* kChangeTable = "config_change";

struct ChangedFile {
    std::string path;                  // appliance path
    std::optional<std::string> before; // nullopt: the file did not exist
    std::optional<std::string> after;  // nullopt: the change deleted it
};

struct ChangeEntry {
    int64_t id = 0;
    int64_t time = 0;
    std::string caller;
    std::string api;
    int64_t version = 1;
    std::string method;
    std::string ifname; // the request's "ifname", "" when it named none
    std::string params; // the request as JSON text (shortened when large)
    std::string state;  // "pending", "done", "failed", "interrupted"
    std::string reply;  // JSON: {"code": 0, "body": ...}
    int64_t pid = 0;
    int64_t reverts = 0; // the change this one undid; 0 for none
    std::vector<ChangedFile> files;
};

struct ChangeRetention {
    int64_t maxChanges = 1000;
    int64_t maxContentBytes = 64 << 20;
};

// Inserts the entry and its files in one transaction; its id, or 0 with
// *error.
int64_t insertChange(HistoryDb& db, const ChangeEntry& entry, std::string* error);
// Replaces the entry's files (one transaction).
bool replaceChangeFiles(HistoryDb& db, int64_t id, const std::vector<ChangedFile>& files, std::string* error);
// Sets the state and the reply.
bool finishChange(HistoryDb& db, int64_t id, const std::string& state, const std::string& reply, std::string* error);
// Pending entries, with their files.
std::vector<ChangeEntry> pendingChanges(HistoryDb& db);

struct ChangeQuery {
    int64_t offset = 0;
    int64_t limit = 50;
    std::string api;    // "" for every API
    std::string ifname; // "" for every interface
};

struct ChangePage {
    int64_t total = 0;
    std::vector<ChangeEntry> entries; // newest first; files without content
};

bool listChanges(HistoryDb& db, const ChangeQuery& query, ChangePage& page, std::string* error);
// The entry with its files' content; nullopt when there is none of that id.
std::optional<ChangeEntry> findChange(HistoryDb& db, int64_t id);
// Deletes the oldest entries beyond either bound; the rows deleted or -1.
int64_t pruneChanges(HistoryDb& db, const ChangeRetention& retention, std::string* error);

} // namespace orva

#endif
