// Line-oriented file access.
#include "core_internal.h"
#include "olibc.h"

#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <string>
#include <unistd.h>

// Searches, appends and removes whole lines, matching by case-sensitive substring, not by whole
// line. The lookup passes findLine a predicate that keeps the matching line without its end, and
// hands findLine's result back unchanged. Appending works in place, while removal filters the
// content in memory and replaces the file.
extern "C" int OLIBCFileGetLine(const char* path, const char* text, char* buf, int cbBuf, int cbLineMax)
{
    (void)cbLineMax;
    if (text == nullptr || buf == nullptr || cbBuf <= 0)
        return -1;
    std::string found;
    const int result = olibc::findLine(path, [&](const std::string& line) {
        if (line.find(text) == std::string::npos)
            return false;
        found = olibc::stripLineEnd(line);
        return true;
    });
    if (result == 1)
        olibc::copyOut(buf, cbBuf, found);
    return result;
}

extern "C" int OLIBCFileAddLine(const char* path, int flags, const char* line, int n)
{
    (void)flags;
    (void)n;
    if (line == nullptr)
        return -1;
    const std::string real = olibc::rooted(path);
    if (real.empty())
        return -1;
    // Reading is needed as well as writing, because the last byte is checked below.
    const int fd = olibc::openNoFollow(real, O_RDWR | O_CREAT | O_APPEND);
    if (fd < 0)
        return -1;
    std::string text;
    // A last line without its end would otherwise run into the new one.
    const off_t size = lseek(fd, 0, SEEK_END);
    if (size > 0) {
        char last = '\n';
        // With a file ending in "a" and the new line "b", the text becomes "\nb\n".
        if (pread(fd, &last, 1, size - 1) == 1 && last != '\n')
            text += '\n';
    }
    text += line;
    if (text.empty() || text.back() != '\n')
        text += '\n';
    // One write keeps the line whole beside other appenders.
    bool ok = olibc::writeAll(fd, text);
    // close can report a write error that write itself did not, so its result counts too.
    if (close(fd) != 0)
        ok = false;
    return ok ? 1 : -1;
}

// An empty text is found in each line and so empties the file.
extern "C" int OLIBCFileRemoveLine(const char* path, const char* text)
{
    if (text == nullptr)
        return -1;
    const std::string real = olibc::rooted(path);
    std::string content;
    if (!olibc::readAll(real, content))
        return -1;
    std::string out;
    out.reserve(content.size());
    int removed = 0;
    olibc::forEachLine(content, [&](const std::string& line) {
        if (line.find(text) != std::string::npos)
            ++removed;
        else
            out += line;
        return true;
    });
    // Without a match the file is not rewritten.
    if (removed == 0)
        return 0;
    return olibc::replaceAll(real, out) ? removed : -1;
}
