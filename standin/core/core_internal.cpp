/*
 * Cuts text to a caller's buffer: "abcdef" with cbBuf 4 leaves "abc" and yields 3.
 */
#include "core_internal.h"

#include <cstdio>
#include <cstring>

namespace olibc {

int copyOut(char* buf, int cbBuf, const std::string& text)
{
    snprintf(buf, static_cast<size_t>(cbBuf), "%s", text.c_str());
    return static_cast<int>(strlen(buf));
}

} // namespace olibc
