// The files one configuration call changes, planned before any of them is
// touched and then put in place as a whole: every new file is written as a
// temporary file beside its target and synced; only when all are ready does
// a journal name them, the renames and deletions follow, and the folders are
// synced. A failure before the journal leaves every file as it was; a kill
// after it is rolled forward by the next writer (recoverInterruptedChange),
// so a reader never finds part of one call's files.
#ifndef ORVA_CONF_CONF_CHANGE_H
#define ORVA_CONF_CONF_CHANGE_H

#include <functional>
#include <map>
#include <optional>
#include <string>

namespace orva {

class ConfChange {
public:
    // Plans the file's final content (appliance path); a later plan for the
    // same file replaces an earlier one, so each file is written once.
    void write(const std::string& path, std::string content);
    void remove(const std::string& path);

    // Every planned file: its final content, nullopt for a deletion.
    const std::map<std::string, std::optional<std::string>>& files() const { return files_; }

private:
    std::map<std::string, std::optional<std::string>> files_;
};

// The file's content now; nullopt when it is missing or cannot be read.
std::optional<std::string> readConfFile(const std::string& path);

// Called once every temporary file is ready and before the journal, with
// the files the change really changes: previous holds their content before.
// False stops the change: no file changes.
using BeforeJournal = std::function<bool(const ConfChange& previous, const ConfChange& change)>;

// Puts the change in place. On success previous is the change that puts the
// files back as they were, and the result is empty; otherwise the result is
// the appliance path that could not be prepared ("" when beforeJournal
// stopped it), and no file has changed.
std::optional<std::string> commitChange(const ConfChange& change, ConfChange& previous,
                                        const BeforeJournal& beforeJournal = {});

// Under the configuration lock: completes the renames of a call that was
// killed after its journal was written, then removes the temporary files
// that killed calls left (only names of this module's own pattern). A
// journal the module could not have written (readJournal) is not carried
// out: it is logged and moved aside to /etc/dhcpd/.orva-journal.refused.
void recoverInterruptedChange();

} // namespace orva

#endif
