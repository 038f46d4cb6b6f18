#include "file_io.h"

#include "log.h"
#include "olibc.h"

#include <cerrno>
#include <climits>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace orva {

static constexpr const char* kLogUnit = "file_io";

std::string resolvePath(const char* path)
{
    char buf[PATH_MAX];
    if (path == nullptr || OLIBCResolvePath(path, buf, sizeof(buf)) < 0)
        return std::string();
    return std::string(buf);
}

std::string folderOf(const std::string& path)
{
    const size_t slash = path.rfind('/');
    return slash == std::string::npos ? std::string(".") : path.substr(0, slash);
}

std::string nameOf(const std::string& path)
{
    const size_t slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

bool isReadable(const char* path)
{
    const std::string real = resolvePath(path);
    return !real.empty() && access(real.c_str(), R_OK) == 0;
}

namespace {

// write may take fewer bytes than asked, so the loop moves on by what was taken: of 10 bytes with
// 4 taken, 6 remain for the next round. An interrupted call is simply repeated.
bool writeAll(int fd, const char* data, size_t size)
{
    while (size > 0) {
        const ssize_t n = write(fd, data, size);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            return false;
        }
        data += n;
        size -= static_cast<size_t>(n);
    }
    return true;
}

} // namespace

FileMode modeToKeep(const std::string& realPath)
{
    FileMode kept;
    struct stat st;
    if (lstat(realPath.c_str(), &st) == 0 && S_ISREG(st.st_mode)) {
        // The permission bits only: a settings file has no use for set-id
        // bits, which a root writer must not pass on to content of its own.
        kept.mode = st.st_mode & 0777;
        kept.uid = st.st_uid;
        kept.gid = st.st_gid;
    }
    return kept;
}

std::string writeSyncedTemp(std::string pattern, const std::string& content, const FileMode& mode)
{
    const int fd = mkostemp(&pattern[0], O_CLOEXEC);
    if (fd < 0)
        return std::string();
    struct stat st;
    bool ok = fstat(fd, &st) == 0;
    if (ok && ((mode.uid != static_cast<uid_t>(-1) && mode.uid != st.st_uid) ||
               (mode.gid != static_cast<gid_t>(-1) && mode.gid != st.st_gid)))
        ok = fchown(fd, mode.uid, mode.gid) == 0;
    ok = ok && fchmod(fd, mode.mode) == 0 && writeAll(fd, content.data(), content.size()) && fsync(fd) == 0;
    if (close(fd) != 0)
        ok = false;
    if (!ok) {
        unlink(pattern.c_str());
        return std::string();
    }
    return pattern;
}

bool replaceFile(const char* path, const std::string& content)
{
    const std::string real = resolvePath(path);
    if (real.empty())
        return false;
    const std::string dir = folderOf(real);
    // The leading dot keeps a directory reader (dnsmasq's conf-dir) away from it.
    const std::string tmp = writeSyncedTemp(dir + "/." + nameOf(real) + ".XXXXXX", content, modeToKeep(real));
    if (tmp.empty())
        return false;
    if (rename(tmp.c_str(), real.c_str()) != 0) {
        unlink(tmp.c_str());
        return false;
    }
    // Make the rename itself durable.
    syncDirectory(dir);
    return true;
}

void syncDirectory(const std::string& realDir)
{
    const int fd = open(realDir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd >= 0) {
        fsync(fd);
        close(fd);
    }
}

int Stream::close()
{
    if (fp_ == nullptr)
        return 0;
    const int rc = fclose(fp_);
    // Cleared so that the destructor, running after an explicit close, does not call fclose a
    // second time.
    fp_ = nullptr;
    return rc;
}

int openNoFollow(const std::string& realPath, int flags, int mode)
{
    const int fd = open(realPath.c_str(), flags | O_NOFOLLOW | O_CLOEXEC, static_cast<mode_t>(mode));
    if (fd < 0 && errno == ELOOP) {
        LOG_ERROR("%s is a symbolic link; not opened", realPath.c_str());
        // Set again because the syslog call may have changed errno.
        errno = ELOOP;
    }
    return fd;
}

Stream openStream(const char* path, const char* mode)
{
    const std::string real = resolvePath(path);
    if (real.empty() || mode == nullptr)
        return Stream();
    const bool update = strchr(mode, '+') != nullptr;
    int flags = update ? O_RDWR : O_RDONLY;
    if (mode[0] == 'w')
        flags = (update ? O_RDWR : O_WRONLY) | O_CREAT | O_TRUNC;
    else if (mode[0] == 'a')
        flags = (update ? O_RDWR : O_WRONLY) | O_CREAT | O_APPEND;
    else if (mode[0] != 'r')
        return Stream();
    const int fd = openNoFollow(real, flags);
    if (fd < 0)
        return Stream();
    FILE* fp = fdopen(fd, mode);
    // A failed fdopen does not take over the descriptor, so it is still ours to close.
    if (fp == nullptr)
        close(fd);
    return Stream(fp);
}

bool readLine(FILE* fp, std::string& line)
{
    line.clear();
    int c;
    while ((c = getc_unlocked(fp)) != EOF) {
        line.push_back(static_cast<char>(c));
        if (c == '\n')
            break;
    }
    // A last line without "\n" still counts as a line; the call after it reads nothing and yields
    // false.
    return !line.empty();
}

void copyText(char* dst, size_t cb, const char* src)
{
    if (dst == nullptr || cb == 0)
        return;
    if (src == nullptr)
        src = "";
    snprintf(dst, cb, "%s", src);
}

void copyText(char* dst, size_t cb, const std::string& src)
{
    copyText(dst, cb, src.c_str());
}

} // namespace orva
