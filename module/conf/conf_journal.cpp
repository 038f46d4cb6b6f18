#include "conf_journal.h"

#include "dhcp_server_conf.h"
#include "util/file_io.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace orva {

const char* const kJournalPath = DHCPD_CONF_DIR "/.orva-journal";
const char* const kTempPrefix = ".orva-tmp-";

namespace {

// A folder a change writes in and, outside the configuration folder, the one
// file of it that the module writes (empty: any plain name).
struct ChangedFolder {
    const char* dir;
    const char* onlyFile;
};

constexpr ChangedFolder kChangedFolders[] = {
    {DHCPD_CONF_DIR, ""}, {"/etc", "orvainfo.conf"}, // ORVA_INFO_CONF
};

// The largest journal a change makes is a few hundred paths; anything far
// larger is not one.
constexpr size_t kMaxJournalBytes = 1 << 20;
// mkostemp's six letters.
constexpr size_t kTempSuffixChars = 6;

// A name the module gives its files: no folder part, no NUL, and no leading
// dot (so neither "." nor "..", nor a hidden file such as the lock or the
// journal itself).
bool isPlainName(const std::string& name)
{
    constexpr char kNotInName[] = {'/', '\n', '\0'};
    return !name.empty() && name[0] != '.' &&
           name.find_first_of(kNotInName, 0, sizeof(kNotInName)) == std::string::npos;
}

// The target names a file that a change of the module writes or deletes.
bool isChangedFile(const std::string& target)
{
    const std::string dir = folderOf(target);
    const std::string base = nameOf(target);
    if (!isPlainName(base))
        return false;
    for (const ChangedFolder& folder : kChangedFolders) {
        const std::string real = resolvePath(folder.dir);
        if (!real.empty() && dir == real)
            return *folder.onlyFile == '\0' || base == folder.onlyFile;
    }
    return false;
}

// The temporary is the module's own of that target: beside it, named
// ".orva-tmp-<target's name>-" and six letters or digits.
bool isTempOf(const std::string& temp, const std::string& target)
{
    if (folderOf(temp) != folderOf(target))
        return false;
    const std::string expected = kTempPrefix + nameOf(target) + "-";
    const std::string base = nameOf(temp);
    if (base.size() != expected.size() + kTempSuffixChars || base.compare(0, expected.size(), expected) != 0)
        return false;
    for (size_t i = expected.size(); i < base.size(); ++i) {
        const char c = base[i];
        if (!((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9')))
            return false;
    }
    return true;
}

std::string octal(mode_t mode)
{
    char text[8];
    snprintf(text, sizeof(text), "%04o", static_cast<unsigned>(mode & 07777));
    return text;
}

// Why the open journal is not one this module wrote; empty when it may be.
std::string fileRefusal(int fd)
{
    struct stat st;
    if (fstat(fd, &st) != 0)
        return std::string("it cannot be examined: ") + strerror(errno);
    if (!S_ISREG(st.st_mode))
        return "it is not a regular file";
    if (st.st_uid != geteuid())
        return "it belongs to uid " + std::to_string(st.st_uid) + ", not to this process's uid " +
               std::to_string(geteuid());
    if ((st.st_mode & 077) != 0)
        return "its mode " + octal(st.st_mode) + " lets others than its owner reach it (0600 expected)";
    if (st.st_nlink != 1)
        return "it has " + std::to_string(st.st_nlink) + " names";
    if (st.st_size > static_cast<off_t>(kMaxJournalBytes))
        return "it holds " + std::to_string(st.st_size) + " bytes, far more than a change names";
    return std::string();
}

bool readAll(int fd, std::string& text)
{
    char buf[16384];
    for (;;) {
        const ssize_t n = read(fd, buf, sizeof(buf));
        if (n == 0)
            return true;
        if (n < 0) {
            if (errno == EINTR)
                continue;
            return false;
        }
        text.append(buf, static_cast<size_t>(n));
        if (text.size() > kMaxJournalBytes)
            return false;
    }
}

// The steps of the text, each checked; a refusal names the first entry that
// the module could not have written.
std::string parseSteps(const std::string& text, std::vector<JournalStep>& steps)
{
    std::vector<std::string> lines;
    size_t pos = 0;
    while (pos < text.size()) {
        const size_t end = text.find('\n', pos);
        if (end == std::string::npos)
            return "its last line has no line end";
        lines.push_back(text.substr(pos, end - pos));
        pos = end + 1;
    }
    for (size_t i = 0; i < lines.size();) {
        const std::string entry = "entry " + std::to_string(steps.size() + 1);
        if (lines[i] == "R" && i + 2 < lines.size()) {
            const std::string& temp = lines[i + 1];
            const std::string& target = lines[i + 2];
            if (!isChangedFile(target) || !isTempOf(temp, target))
                return entry + " renames " + temp + " to " + target +
                       ", not a temporary of the module onto its file in a configuration folder";
            steps.push_back({temp, target});
            i += 3;
        } else if (lines[i] == "D" && i + 1 < lines.size()) {
            if (!isChangedFile(lines[i + 1]))
                return entry + " deletes " + lines[i + 1] + ", not a file of a configuration folder";
            steps.push_back({std::string(), lines[i + 1]});
            i += 2;
        } else {
            return entry + " is neither a whole rename nor a whole deletion";
        }
    }
    return std::string();
}

} // namespace

std::vector<std::string> changedFolders()
{
    std::vector<std::string> dirs;
    for (const ChangedFolder& folder : kChangedFolders)
        dirs.emplace_back(folder.dir);
    return dirs;
}

std::string tempPatternFor(const std::string& real)
{
    return folderOf(real) + "/" + kTempPrefix + nameOf(real) + "-XXXXXX";
}

bool writeJournal(const std::string& real, const std::vector<JournalStep>& steps)
{
    std::string text;
    for (const JournalStep& s : steps)
        text += s.temp.empty() ? "D\n" + s.target + "\n" : "R\n" + s.temp + "\n" + s.target + "\n";
    FileMode privateFile;
    privateFile.mode = 0600;
    const std::string temp = writeSyncedTemp(tempPatternFor(real), text, privateFile);
    if (temp.empty())
        return false;
    if (rename(temp.c_str(), real.c_str()) != 0) {
        unlink(temp.c_str());
        return false;
    }
    syncDirectory(folderOf(real));
    return true;
}

JournalReading readJournal(const std::string& real)
{
    JournalReading reading;
    // Not blocking: a FIFO in its place must not hold the writer.
    const int fd = open(real.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        if (errno == ENOENT)
            return reading;
        reading.present = true;
        reading.refusal = errno == ELOOP ? std::string("it is a symbolic link")
                                         : std::string("it cannot be opened: ") + strerror(errno);
        return reading;
    }
    reading.present = true;
    reading.refusal = fileRefusal(fd);
    std::string text;
    if (reading.refusal.empty() && !readAll(fd, text))
        reading.refusal = "it cannot be read whole";
    close(fd);
    if (reading.refusal.empty())
        reading.refusal = parseSteps(text, reading.steps);
    if (!reading.refusal.empty())
        reading.steps.clear();
    return reading;
}

} // namespace orva
