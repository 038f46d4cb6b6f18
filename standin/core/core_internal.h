// Helpers shared by the stand-in core library's files; file_access.h has
// those that the other stand-ins and the host use too.
#ifndef ORVA_STANDIN_CORE_INTERNAL_H
#define ORVA_STANDIN_CORE_INTERNAL_H

#include <string>
#include <vector>

#include "file_access.h"
#include "olibc_standin.h"

namespace olibc {

// Hands the lines of the file at the appliance path to match, each with its
// "\n", until it returns true: 1 when a line matched, 0 when none did, -1
// when the file cannot be read.
template <typename Match>
int findLine(const char* path, Match match)
{
    std::string content;
    if (!readAll(rooted(path), content))
        return -1;
    int found = 0;
    forEachLine(content, [&](const std::string& line) {
        if (!match(line))
            return true;
        found = 1;
        return false;
    });
    return found;
}

// Copies text into the caller's buffer of cbBuf bytes, cut to fit; yields
// the length of what the buffer holds.
int copyOut(char* buf, int cbBuf, const std::string& text);

// The interface list in platform order.
std::vector<OLIB_NETIF> interfaceList();

// One line of the interface list file: NAME [TYPE [ADDRESS/PREFIX...]].
struct ListedInterface {
    std::string name;
    std::string type; // "" when the line names none
    std::vector<std::string> addresses;
};
// The file's lines, blank ones and those starting with "#" left out.
std::vector<ListedInterface> listedInterfaceLines(const std::string& content);

} // namespace olibc

#endif
