/*
 * Reads and replaces whole files by their real paths. A path goes through rooted first; the empty
 * string it gives on failure makes readAll and replaceAll return false. replaceAll fills a hidden
 * temporary file beside the target and renames it over the old one, so a reader opening the path
 * gets either the old content or the new, not a mixture.
 */
#include "file_access.h"

#include "olibc.h"

#include <cerrno>
#include <climits>
#include <cstdio>
#include <fcntl.h>
#include <sys/stat.h>
#include <syslog.h>
#include <unistd.h>

namespace olibc {

namespace {

// Makes a rename in dir durable; a directory that cannot be opened is left
// as it is (the rename itself has succeeded).
void syncDirectory(const std::string& dir)
{
    const int fd = open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd >= 0) {
        fsync(fd);
        close(fd);
    }
}

} // namespace

std::string rooted(const char* path)
{
    char buf[PATH_MAX];
    if (path == nullptr || OLIBCResolvePath(path, buf, sizeof(buf)) < 0)
        return std::string();
    return std::string(buf);
}

int openNoFollow(const std::string& realPath, int flags, int mode)
{
    const int fd = open(realPath.c_str(), flags | O_NOFOLLOW | O_CLOEXEC, static_cast<mode_t>(mode));
    if (fd < 0 && errno == ELOOP) {
        syslog(LOG_ERR, "olibc: %s is a symbolic link; not opened", realPath.c_str());
        // syslog may have changed errno, and the caller should still find the reason for the
        // refusal.
        errno = ELOOP;
    }
    return fd;
}

bool readAll(const std::string& realPath, std::string& out)
{
    if (realPath.empty())
        return false;
    const int fd = openNoFollow(realPath, O_RDONLY);
    FILE* fp = fd >= 0 ? fdopen(fd, "r") : nullptr;
    if (fp == nullptr) {
        // Without a stream nothing else owns the descriptor; once fdopen succeeds, fclose closes
        // both.
        if (fd >= 0)
            close(fd);
        return false;
    }
    out.clear();
    char buf[65536];
    size_t n;
    while ((n = fread(buf, 1, sizeof(buf), fp)) > 0)
        out.append(buf, n);
    // fread yields 0 at the end of the file and on an error alike; ferror tells them apart. On an
    // error out keeps the part read so far.
    const bool ok = ferror(fp) == 0;
    fclose(fp);
    return ok;
}

bool writeAll(int fd, const std::string& text)
{
    const char* p = text.data();
    size_t left = text.size();
    while (left > 0) {
        const ssize_t n = write(fd, p, left);
        if (n < 0 && errno == EINTR)
            continue;
        // A write of 0 bytes counts as a failure too, since repeating it might loop forever.
        if (n <= 0)
            return false;
        p += n;
        left -= static_cast<size_t>(n);
    }
    return true;
}

bool replaceAll(const std::string& realPath, const std::string& content, int mode)
{
    if (realPath.empty())
        return false;
    const size_t slash = realPath.rfind('/');
    const std::string dir = slash == std::string::npos ? std::string() : realPath.substr(0, slash + 1);
    const std::string base = slash == std::string::npos ? realPath : realPath.substr(slash + 1);
    // The leading dot keeps directory readers (dnsmasq's conf-dir) away from it.
    std::string tmp = dir + "." + base + ".XXXXXX";
    const int fd = mkostemp(&tmp[0], O_CLOEXEC);
    if (fd < 0)
        return false;
    if (mode == kKeepMode) {
        struct stat st;
        // The mask drops the file type and keeps the permission bits: 0100640 becomes 0640. A
        // target that does not exist yet gets 0644.
        mode = stat(realPath.c_str(), &st) == 0 ? static_cast<int>(st.st_mode & 07777) : 0644;
    }
    // Mode and content are settled and synced before the rename makes them visible under the real
    // name.
    bool ok = fchmod(fd, static_cast<mode_t>(mode)) == 0 && writeAll(fd, content) && fsync(fd) == 0;
    if (close(fd) != 0)
        ok = false;
    if (ok && rename(tmp.c_str(), realPath.c_str()) != 0)
        ok = false;
    if (!ok) {
        unlink(tmp.c_str());
        return false;
    }
    syncDirectory(dir.empty() ? std::string(".") : dir);
    return true;
}

std::string stripLineEnd(const std::string& line)
{
    // Takes off one line end at most: "a\r\n" and "a\r" give "a", while "a\n\n" keeps its first
    // "\n".
    size_t n = line.size();
    if (n > 0 && line[n - 1] == '\n')
        --n;
    if (n > 0 && line[n - 1] == '\r')
        --n;
    return line.substr(0, n);
}

} // namespace olibc
