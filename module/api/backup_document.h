// The backup of every DHCP setting of the appliance as one document, and
// taking it back:
//
//   {"format": "orva-dhcp-backup", "version": 1, "created": 1798909450,
//    "files": {"dhcpd.info": "enable=\"yes\"\n", "dhcpd-eth0-eth00.conf": "...", ...}}
//
// "files" holds every settings file of the module in /etc/dhcpd
// (backup_files.h) byte for byte. The platform's /etc/orvainfo.conf is not
// in it: the module only ever sets its "pxeenable" to "no" when a
// switch-off ends network boot, a side effect of that switch-off and no
// setting of the module's own (the PXE pair's .info holds the switch).
//
// A restore writes every file of the document and deletes every settings
// file the document does not hold, as one change, after a check that finds
// every problem of the document; one problem refuses it whole.
#ifndef ORVA_API_BACKUP_DOCUMENT_H
#define ORVA_API_BACKUP_DOCUMENT_H

#include "util/error_reply.h"

#include <json/json.h>

#include <string>
#include <vector>

namespace orva {

constexpr const char* kBackupFormat = "orva-dhcp-backup";
constexpr int kBackupVersion = 1;

Json::Value backupDocument();

// One problem of a document: where (its member path as data, as the dry
// runs give it), a stable word for its kind, and the words.
struct BackupProblem {
    Json::Value member; // ["document", "files", "wpad-eth9.conf"]
    std::string code;   // "document", "format", "version", "file-name", "content", "interface"
    std::string desc;
};

// Every problem of the document; empty when it may be restored.
std::vector<BackupProblem> checkBackup(const Json::Value& document);

// {"valid": ..., "problems": [{"severity": "error", "path", "member", "code", "desc"}]}
Json::Value backupProblemsBody(const std::vector<BackupProblem>& problems);

// Under the configuration lock: checks the document again and restores it.
Outcome restoreBackup(const Json::Value& document);

} // namespace orva

#endif
