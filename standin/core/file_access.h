// File helpers of the stand-in core library that the other stand-ins and the
// webapi host share; they link the core library anyway. This is no part of
// the platform's interface (module/platform/olibc.h): the module never
// includes it, and keeps its own writer in util/file_io.
#ifndef ORVA_STANDIN_FILE_ACCESS_H
#define ORVA_STANDIN_FILE_ACCESS_H

#include <string>

namespace olibc {

// The resolved path, or "" when path is null or cannot be resolved.
std::string rooted(const char* path);

// open(2) with O_NOFOLLOW and O_CLOEXEC: the appliance's files are written
// as root in folders where a symbolic link must not send a write elsewhere.
// A link is refused with a syslog message (errno ELOOP).
int openNoFollow(const std::string& realPath, int flags, int mode = 0644);

// Reads the whole file; false when it cannot be opened or read.
bool readAll(const std::string& realPath, std::string& out);

// Writes all of text, past short writes and interrupted calls.
bool writeAll(int fd, const std::string& text);

// For replaceAll: the replaced file's mode stays (0644 for a new file).
constexpr int kKeepMode = -1;

// Replaces the file whole: a hidden temporary file beside it is written,
// synced and renamed over it, then the directory is synced, so a crash or a
// full disk leaves the old file. mode is the new file's mode or kKeepMode.
bool replaceAll(const std::string& realPath, const std::string& content, int mode = kKeepMode);

// Splits content into lines, each with its "\n" (the last may lack it), and
// hands them to fn until it returns false.
template <typename Fn>
void forEachLine(const std::string& content, Fn fn)
{
    size_t start = 0;
    while (start < content.size()) {
        size_t end = content.find('\n', start);
        end = end == std::string::npos ? content.size() : end + 1;
        if (!fn(content.substr(start, end - start)))
            return;
        start = end;
    }
}

// The line without its "\n" (and a "\r" before it).
std::string stripLineEnd(const std::string& line);

} // namespace olibc

#endif
