#include "conf_change.h"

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

// Temporary files of a change start with this; nothing else in the
// configuration folders does, so what a killed call left can be told apart.
constexpr const char* kTempPrefix = ".orva-tmp-";
constexpr const char* kJournal = DHCPD_CONF_DIR "/.orva-journal";
// The folders whose files the calls change.
constexpr const char* kChangedDirs[] = {DHCPD_CONF_DIR, "/etc"};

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

std::string dirOf(const std::string& real)
{
    const size_t slash = real.rfind('/');
    return slash == std::string::npos ? std::string(".") : real.substr(0, slash);
}

std::string baseOf(const std::string& real)
{
    const size_t slash = real.rfind('/');
    return slash == std::string::npos ? real : real.substr(slash + 1);
}

bool writeAll(int fd, const std::string& data)
{
    size_t done = 0;
    while (done < data.size()) {
        const ssize_t n = ::write(fd, data.data() + done, data.size() - done);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            return false;
        }
        done += static_cast<size_t>(n);
    }
    return true;
}

// A synced temporary file beside real holding content; "" when it could not
// be made whole (nothing is left behind then).
std::string writeTemp(const std::string& real, const std::string& content)
{
    std::string tmp = dirOf(real) + "/" + kTempPrefix + baseOf(real) + "-XXXXXX";
    const int fd = mkostemp(&tmp[0], O_CLOEXEC);
    if (fd < 0)
        return std::string();
    bool ok = fchmod(fd, 0644) == 0 && writeAll(fd, content) && fsync(fd) == 0;
    if (close(fd) != 0)
        ok = false;
    if (!ok) {
        unlink(tmp.c_str());
        return std::string();
    }
    return tmp;
}

void syncDir(const std::string& dir)
{
    const int fd = open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd >= 0) {
        fsync(fd);
        close(fd);
    }
}

// One step of a committed change: a rename of temp onto target, or (temp
// empty) the deletion of target.
struct Step {
    std::string temp;
    std::string target;
};

// The journal: per step the lines "R", temp, target or "D", target. Paths
// hold no line break (the names that go into them are checked for that).
std::string journalText(const std::vector<Step>& steps)
{
    std::string text;
    for (const Step& s : steps)
        text += s.temp.empty() ? "D\n" + s.target + "\n" : "R\n" + s.temp + "\n" + s.target + "\n";
    return text;
}

std::vector<Step> parseJournal(const std::string& text)
{
    std::vector<std::string> lines;
    size_t pos = 0;
    while (pos < text.size()) {
        const size_t end = text.find('\n', pos);
        if (end == std::string::npos)
            break; // a line without its end was never part of a whole journal
        lines.push_back(text.substr(pos, end - pos));
        pos = end + 1;
    }
    std::vector<Step> steps;
    for (size_t i = 0; i < lines.size();) {
        if (lines[i] == "R" && i + 2 < lines.size()) {
            steps.push_back({lines[i + 1], lines[i + 2]});
            i += 3;
        } else if (lines[i] == "D" && i + 1 < lines.size()) {
            steps.push_back({std::string(), lines[i + 1]});
            i += 2;
        } else {
            break;
        }
    }
    return steps;
}

// Carries the steps out; a temporary file that is gone was renamed already.
void applySteps(const std::vector<Step>& steps)
{
    std::set<std::string> dirs;
    for (const Step& s : steps) {
        if (s.temp.empty()) {
            unlink(s.target.c_str());
        } else if (rename(s.temp.c_str(), s.target.c_str()) != 0 && errno != ENOENT) {
            LOG_ERROR("Cannot put %s in place: %s", s.target.c_str(), strerror(errno));
            unlink(s.temp.c_str());
        }
        dirs.insert(dirOf(s.target));
    }
    for (const std::string& dir : dirs)
        syncDir(dir);
}

void removeTemps(const std::vector<Step>& steps)
{
    for (const Step& s : steps)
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

std::optional<std::string> commitChange(const ConfChange& change, ConfChange& previous)
{
    previous = ConfChange();
    std::vector<Step> steps;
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

    // From the journal on, the change is made whole, by this call or by the
    // next writer after a kill.
    const std::string journal = resolvePath(kJournal);
    const std::string journalTemp = journal.empty() ? std::string() : writeTemp(journal, journalText(steps));
    if (journalTemp.empty() || rename(journalTemp.c_str(), journal.c_str()) != 0) {
        if (!journalTemp.empty())
            unlink(journalTemp.c_str());
        return fail(kJournal);
    }
    syncDir(dirOf(journal));
    applySteps(steps);
    unlink(journal.c_str());
    syncDir(dirOf(journal));
    return std::nullopt;
}

void recoverInterruptedChange()
{
    const std::string journal = resolvePath(kJournal);
    std::string text;
    if (!journal.empty() && inspect(journal, &text) == FileState::Regular) {
        LOG_WARN("Completing the configuration change that an interrupted call left");
        applySteps(parseJournal(text));
        unlink(journal.c_str());
        syncDir(dirOf(journal));
    }
    for (const char* dir : kChangedDirs) {
        const std::string real = resolvePath(dir);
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
