#include "conf_change.h"

#include "conf_journal.h"
#include "dhcp_server_conf.h"
#include "util/file_io.h"
#include "util/log.h"

#include <cerrno>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <set>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

static constexpr const char* kLogUnit = "orvadhcp";

namespace orva {

namespace {

enum class FileState { Missing, Regular, Other };

// What is at the real path: missing, a regular file (content read), or
// something a change must not replace (a folder, a link, an unreadable file).
FileState inspect(const std::string& real, std::string* content)
{
    struct stat st;
    if (lstat(real.c_str(), &st) != 0)
        return errno == ENOENT ? FileState::Missing : FileState::Other;
    if (!S_ISREG(st.st_mode))
        return FileState::Other;
    if (content == nullptr)
        return FileState::Regular;
    const int fd = open(real.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
    if (fd < 0)
        return FileState::Other;
    content->clear();
    char buf[65536];
    ssize_t n;
    while ((n = read(fd, buf, sizeof(buf))) != 0) {
        if (n < 0) {
            if (errno == EINTR)
                continue;
            close(fd);
            return FileState::Other;
        }
        content->append(buf, static_cast<size_t>(n));
    }
    close(fd);
    return FileState::Regular;
}

// A synced temporary file beside real holding content, with the mode and
// owner of the file it is to replace; "" when it could not be made whole
// (nothing is left behind then).
std::string writeTemp(const std::string& real, const std::string& content)
{
    return writeSyncedTemp(tempPatternFor(real), content, modeToKeep(real));
}

// Carries the steps out; a temporary file that is gone was renamed already.
void applySteps(const std::vector<JournalStep>& steps)
{
    std::set<std::string> dirs;
    for (const JournalStep& s : steps) {
        if (s.temp.empty()) {
            unlink(s.target.c_str());
        } else if (rename(s.temp.c_str(), s.target.c_str()) != 0 && errno != ENOENT) {
            LOG_ERROR("Cannot put %s in place: %s", s.target.c_str(), strerror(errno));
            unlink(s.temp.c_str());
        }
        dirs.insert(folderOf(s.target));
    }
    for (const std::string& dir : dirs)
        syncDirectory(dir);
}

void removeTemps(const std::vector<JournalStep>& steps)
{
    for (const JournalStep& s : steps)
        if (!s.temp.empty())
            unlink(s.temp.c_str());
}

} // namespace

void ConfChange::write(const std::string& path, std::string content)
{
    files_[path] = std::move(content);
}

void ConfChange::remove(const std::string& path)
{
    files_[path] = std::nullopt;
}

std::optional<std::string> readConfFile(const std::string& path)
{
    std::string content;
    if (inspect(resolvePath(path.c_str()), &content) != FileState::Regular)
        return std::nullopt;
    return content;
}

std::optional<std::string> commitChange(const ConfChange& change, ConfChange& previous,
                                        const BeforeJournal& beforeJournal)
{
    previous = ConfChange();
    std::vector<JournalStep> steps;
    const auto fail = [&](const std::string& path) {
        removeTemps(steps);
        return std::optional<std::string>(path);
    };
    for (const auto& [path, content] : change.files()) {
        const std::string real = resolvePath(path.c_str());
        std::string old;
        const FileState state = real.empty() ? FileState::Other : inspect(real, &old);
        if (state == FileState::Other)
            return fail(path);
        if (state == FileState::Regular ? content == old : !content)
            continue; // already as planned
        if (state == FileState::Regular)
            previous.write(path, old);
        else
            previous.remove(path);
        if (!content) {
            steps.push_back({std::string(), real});
            continue;
        }
        const std::string temp = writeTemp(real, *content);
        if (temp.empty())
            return fail(path);
        steps.push_back({temp, real});
    }
    if (steps.empty())
        return std::nullopt;
    if (beforeJournal && !beforeJournal(previous, change))
        return fail(std::string());

    // From the journal on, the change is made whole, by this call or by the
    // next writer after a kill. Only a private journal is carried out.
    const std::string journal = resolvePath(kJournalPath);
    if (journal.empty() || !writeJournal(journal, steps))
        return fail(kJournalPath);
    applySteps(steps);
    unlink(journal.c_str());
    syncDirectory(folderOf(journal));
    return std::nullopt;
}

void recoverInterruptedChange()
{
    const std::string journal = resolvePath(kJournalPath);
    const JournalReading reading = journal.empty() ? JournalReading() : readJournal(journal);
    if (reading.present && reading.refusal.empty()) {
        LOG_WARN("Completing the configuration change that an interrupted call left");
        applySteps(reading.steps);
        unlink(journal.c_str());
        syncDirectory(folderOf(journal));
    } else if (reading.present) {
        // Not the module's: none of it is carried out. It is moved aside, not
        // deleted, for the administrator to see who made it, and so that it
        // is told once and the next journal does not replace it unseen.
        const std::string aside = journal + ".refused";
        if (rename(journal.c_str(), aside.c_str()) == 0)
            LOG_ERROR("Not carrying out %s: %s; kept as %s.refused", kJournalPath, reading.refusal.c_str(),
                      kJournalPath);
        else
            LOG_ERROR("Not carrying out %s: %s; left in place (%s)", kJournalPath, reading.refusal.c_str(),
                      strerror(errno));
    }
    for (const std::string& dir : changedFolders()) {
        const std::string real = resolvePath(dir.c_str());
        DIR* d = real.empty() ? nullptr : opendir(real.c_str());
        if (d == nullptr)
            continue;
        while (const dirent* entry = readdir(d)) {
            // A scratch copy of this module's is replaced whole by the
            // platform's writers, through a hidden temporary of its own
            // name: ".<scratch name>.XXXXXX".
            const char* name = entry->d_name[0] == '.' && entry->d_name[1] == '.' ? entry->d_name + 1 : entry->d_name;
            if (strncmp(name, kTempPrefix, strlen(kTempPrefix)) == 0)
                unlinkat(dirfd(d), entry->d_name, 0);
        }
        closedir(d);
    }
}

} // namespace orva
