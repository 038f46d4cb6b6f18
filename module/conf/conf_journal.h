// The journal of a configuration change, /etc/dhcpd/.orva-journal: the
// renames and deletions of one committed change, named before the first of
// them, so that the next writer completes a change whose call was killed.
// The next writer runs as root: it carries out only a journal that this
// module could have written, a private file of its own naming the module's
// temporaries and files in their own folders, and nothing else.
#ifndef ORVA_CONF_CONF_JOURNAL_H
#define ORVA_CONF_CONF_JOURNAL_H

#include <string>
#include <vector>

namespace orva {

// The journal, as an appliance path.
extern const char* const kJournalPath;
// Temporary files of a change start with this; nothing else in the
// configuration folders does, so what a killed call left can be told apart.
extern const char* const kTempPrefix;

// The folders whose files a change writes, as appliance paths.
std::vector<std::string> changedFolders();

// The mkostemp pattern of a temporary for the file at the real path: beside
// it, ".orva-tmp-<name>-XXXXXX".
std::string tempPatternFor(const std::string& real);

// One step of a committed change, as real paths: a rename of temp onto
// target, or (temp empty) the deletion of target.
struct JournalStep {
    std::string temp;
    std::string target;
};

// Puts the journal of the steps at the real path, synced, readable and
// writable by its owner only: per step the lines "R", temp, target or "D",
// target (the paths hold no line break: they are made from the module's own
// names). False when it could not be put there whole.
bool writeJournal(const std::string& real, const std::vector<JournalStep>& steps);

// What the journal at the real path says.
struct JournalReading {
    bool present = false;           // something is at that path
    std::vector<JournalStep> steps; // the steps to carry out (refusal empty)
    std::string refusal;            // why it is not carried out; empty when it is
};

// Opens the journal without following a link and takes its steps only when it
// is a regular file of the process's own user, read and written by no one
// else, whose every step the module could have written: a rename of the
// module's temporary of a file onto that file, or a deletion, of a plain name
// in a changed folder (in /etc only the platform's settings file).
JournalReading readJournal(const std::string& real);

} // namespace orva

#endif
