// Helpers shared by the stand-in core library's files.
#ifndef ORVA_STANDIN_CORE_INTERNAL_H
#define ORVA_STANDIN_CORE_INTERNAL_H

#include <string>
#include <vector>

#include "olibc.h"

namespace olibc {

// The resolved path, or "" when path is null or cannot be resolved.
std::string rooted(const char* path);

// Reads the whole file; false when it cannot be opened or read.
bool readAll(const std::string& realPath, std::string& out);

// Replaces the file whole (hidden temporary beside it, fsync, rename).
bool replaceAll(const std::string& realPath, const std::string& content);

// Splits content into lines, each with its "\n" (the last may lack it).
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

// The interface list in platform order.
std::vector<OLIB_NETIF> interfaceList();

} // namespace olibc

#endif
