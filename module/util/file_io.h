// File helpers of the module. Every path is an appliance path ("/etc/...");
// it is resolved under the platform's root directory before it is opened.
#ifndef ORVA_UTIL_FILE_IO_H
#define ORVA_UTIL_FILE_IO_H

#include <cstdio>
#include <string>

namespace orva {

// The path as the platform resolves it; "" when it cannot be resolved.
std::string resolvePath(const char* path);

// access(R_OK) on the resolved path.
bool isReadable(const char* path);

// Replaces the file whole: the content is written to a hidden temporary file
// in the same directory, flushed and synced, then renamed over the old one.
// On any failure the old file stays as it was and the temporary is removed.
bool replaceFile(const char* path, const std::string& content);

// Owns a stdio stream; closes it on every way out.
class Stream {
public:
    Stream() = default;
    explicit Stream(FILE* fp) : fp_(fp) {}
    Stream(const Stream&) = delete;
    Stream& operator=(const Stream&) = delete;
    ~Stream() { close(); }

    FILE* get() const { return fp_; }
    explicit operator bool() const { return fp_ != nullptr; }
    // fclose's result; 0 when nothing was open.
    int close();

private:
    FILE* fp_ = nullptr;
};

// Opens the resolved path like fopen ("r", "w", "a", with "+"), but never
// through a symbolic link: the module's files are written as root in
// folders where a link must not send a read or write elsewhere. A link is
// refused with a syslog message (errno ELOOP).
Stream openStream(const char* path, const char* mode);

// open(2) of a resolved path with O_NOFOLLOW and O_CLOEXEC, and the same
// message for a link.
int openNoFollow(const std::string& realPath, int flags, int mode = 0644);

// Reads one line with its line end, of any length. False at the end of the
// file or on a read error.
bool readLine(FILE* fp, std::string& line);

// Bounded copy into a fixed buffer: at most cb-1 bytes, always NUL-terminated.
void copyText(char* dst, size_t cb, const char* src);
void copyText(char* dst, size_t cb, const std::string& src);

} // namespace orva

#endif
