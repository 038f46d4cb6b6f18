/*
 * Makes, stores and checks the server's first token, and supplies the random, hex and comparison
 * helpers for it. loadOrCreateToken creates the file only when it is missing, and then reads it
 * back through readTokenFile in either case, so a fresh token passes the same checks as an old
 * one. A new token goes from randomToken into a temporary file that is linked into place.
 * bearerSecret and equalInConstantTime work on what a client sends and touch no file.
 */
#include "webapi_token.h"

#include "file_access.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <strings.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace webapi {

namespace {

// 32 bytes become 64 digits, as each byte is written as two.
constexpr size_t kTokenBytes = 32;
constexpr size_t kTokenHexLength = kTokenBytes * 2;

std::string errnoText()
{
    return strerror(errno);
}

// Fills the whole buffer or fails: a short read continues where it stopped, a read cut off by a
// signal is repeated, and an end of file before size bytes gives false.
bool readAll(int fd, void* buf, size_t size)
{
    auto* p = static_cast<unsigned char*>(buf);
    while (size > 0) {
        const ssize_t n = read(fd, p, size);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        p += n;
        size -= static_cast<size_t>(n);
    }
    return true;
}

} // namespace

// out is twice as long as bytes, and is left unchanged on failure.
bool randomHex(size_t bytes, std::string& out, std::string& error)
{
    const int fd = open("/dev/urandom", O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        error = "cannot open /dev/urandom: " + errnoText();
        return false;
    }
    std::vector<unsigned char> random(bytes);
    const bool ok = readAll(fd, random.data(), random.size());
    close(fd);
    if (!ok) {
        error = "cannot read /dev/urandom";
        return false;
    }
    out = lowerHex(random.data(), random.size());
    return true;
}

std::string lowerHex(const unsigned char* bytes, size_t size)
{
    static const char kHex[] = "0123456789abcdef";
    std::string out;
    for (size_t i = 0; i < size; ++i) {
        // The high half comes first and zeros are kept: 0x0a gives "0a", so the length is always 2
        // * size.
        out += kHex[bytes[i] >> 4];
        out += kHex[bytes[i] & 0x0f];
    }
    return out;
}

// Capitals are refused, since lowerHex never writes them and tokens and digests are compared byte
// by byte.
bool isLowerHex(const std::string& text, size_t length)
{
    if (text.size() != length)
        return false;
    for (const char c : text)
        if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f')))
            return false;
    return true;
}

bool randomToken(std::string& token, std::string& error)
{
    return randomHex(kTokenBytes, token, error);
}

// The number of rounds is b's length, so b should be the stored value and a the one received.
// Differences are gathered with OR instead of leaving at the first one. Two empty texts are equal;
// a caller that may hold an empty secret must rule that out itself.
bool equalInConstantTime(const std::string& a, const std::string& b)
{
    unsigned char difference = a.size() == b.size() ? 0 : 1;
    for (size_t i = 0; i < b.size(); ++i) {
        const unsigned char g = i < a.size() ? static_cast<unsigned char>(a[i]) : 0;
        difference |= static_cast<unsigned char>(g ^ static_cast<unsigned char>(b[i]));
    }
    return difference == 0;
}

namespace {

// Creates the directories of the token file under the root when they are
// missing, each 0755 (they hold other files of the appliance; the token file
// keeps itself private). The root itself must exist.
bool makeTokenDirs(std::string& error)
{
    // The parent comes first, as mkdir makes only the last part of a path. A directory that exists
    // already is no error.
    for (const char* dir : {"/etc", "/etc/orva"}) {
        const std::string real = olibc::rooted(dir);
        if (real.empty() || (mkdir(real.c_str(), 0755) != 0 && errno != EEXIST)) {
            error = "cannot create " + (real.empty() ? std::string(dir) : real) + ": " + errnoText();
            return false;
        }
    }
    return true;
}

// Reads an existing token file; it must be a regular file of ours that no
// one else can read or write.
bool readTokenFile(const std::string& path, std::string& token, std::string& error)
{
    // O_NOFOLLOW makes the open fail when the path is a symbolic link. The checks below use the
    // descriptor, so they hold for the very file that is read.
    const int fd = open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) {
        error = "cannot open " + path + ": " + errnoText();
        return false;
    }
    struct stat st;
    if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        close(fd);
        error = path + " is not a regular file";
        return false;
    }
    if ((st.st_mode & 077) != 0 || st.st_uid != geteuid()) {
        close(fd);
        error = path + " may be read by others (it must be owned by this user with mode 0600); "
                       "remove it to have a new token made";
        return false;
    }
    // Room for the 64 digits, a newline and one byte more. That extra byte exposes a longer file:
    // 64 digits and two newlines read as 66 bytes, 65 remain after one newline is cut, and the
    // length test refuses them.
    char buf[kTokenHexLength + 2];
    ssize_t n;
    do {
        n = read(fd, buf, sizeof(buf));
    } while (n < 0 && errno == EINTR);
    close(fd);
    if (n < 0) {
        error = "cannot read " + path + ": " + errnoText();
        return false;
    }
    std::string text(buf, static_cast<size_t>(n));
    if (!text.empty() && text.back() == '\n')
        text.pop_back();
    if (!isLowerHex(text, kTokenHexLength)) {
        error = path + " holds no token (64 hexadecimal digits); remove it to have a new one made";
        return false;
    }
    token = text;
    return true;
}

// Writes a fresh token into a private temporary file beside the token file
// and links it into place: the token file never exists half written, never
// with a wider mode, and a token file that appeared meanwhile is kept.
bool createTokenFile(const std::string& path, std::string& error)
{
    std::string token;
    if (!randomToken(token, error))
        return false;
    const size_t slash = path.rfind('/');
    // The same directory is needed because link cannot cross file systems. mkostemp replaces the
    // six X's within temp, which then holds the real name.
    std::string temp = path.substr(0, slash + 1) + ".webapi.token.XXXXXX";
    // mkstemp creates the file with O_EXCL and mode 0600.
    const int fd = mkostemp(&temp[0], O_CLOEXEC);
    if (fd < 0) {
        error = "cannot create a file beside " + path + ": " + errnoText();
        return false;
    }
    // The content is flushed to disk before the file gets its final name, so that name does not
    // lead to an empty file after a crash.
    const bool written = fchmod(fd, 0600) == 0 && olibc::writeAll(fd, token + "\n") && fsync(fd) == 0;
    const int savedErrno = errno;
    close(fd);
    bool ok = written;
    if (!written) {
        errno = savedErrno;
        error = "cannot write " + temp + ": " + errnoText();
    } else if (link(temp.c_str(), path.c_str()) != 0 && errno != EEXIST) {
        error = "cannot create " + path + ": " + errnoText();
        ok = false;
    }
    // Removes only the temporary name; after a successful link the file lives on under path. After
    // EEXIST it removes the unused token, and ok stays true because another start has already made
    // the file.
    unlink(temp.c_str());
    return ok;
}

} // namespace

bool loadOrCreateToken(std::string& token, std::string& realPath, std::string& error)
{
    realPath = olibc::rooted(kTokenPath);
    if (realPath.empty()) {
        error = std::string("cannot resolve ") + kTokenPath + " under the root";
        return false;
    }
    if (access(realPath.c_str(), F_OK) != 0) {
        if (!makeTokenDirs(error))
            return false;
        if (!createTokenFile(realPath, error))
            return false;
    }
    // Read from the file and not handed over from createTokenFile: when two starts race, both end
    // with the token whose link came first.
    return readTokenFile(realPath, token, error);
}

bool bearerSecret(const std::string& header, std::string& secret)
{
    static constexpr const char kScheme[] = "Bearer ";
    static constexpr size_t kSchemeLength = sizeof(kScheme) - 1;
    // The scheme matches in any case. "Bearer " is 7 characters, so a header of 7 or fewer has no
    // secret and is refused; "bearer x" gives "x".
    if (header.size() <= kSchemeLength || strncasecmp(header.c_str(), kScheme, kSchemeLength) != 0)
        return false;
    secret = header.substr(kSchemeLength);
    return true;
}

} // namespace webapi
