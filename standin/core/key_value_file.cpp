// key=value files: the module's .info files, dnsmasq fragments, the system
// settings file.
#include "core_internal.h"
#include "olibc.h"

#include <cstdio>
#include <cstring>
#include <string>

namespace {

// The value of line when it is a line of key, else false.
bool lineValue(const std::string& line, const char* key, std::string& value)
{
    const size_t keyLen = strlen(key);
    if (line.compare(0, keyLen, key) != 0 || line.size() <= keyLen || line[keyLen] != '=')
        return false;
    value = olibc::stripLineEnd(line.substr(keyLen + 1));
    if (value.size() >= 2 && value.front() == '"' && value.back() == '"')
        value = value.substr(1, value.size() - 2);
    return true;
}

// The line that fmt, a format with exactly two "%s" and no other
// conversion, makes of key and value; "" for any other format. Expanded by
// hand so that a caller's format never reaches printf.
std::string keyValueLine(const char* fmt, const char* key, const char* value)
{
    std::string line;
    int conversions = 0;
    for (const char* p = fmt; *p != '\0'; ++p) {
        if (*p != '%') {
            line += *p;
            continue;
        }
        if (p[1] != 's' || conversions == 2)
            return std::string();
        line += conversions++ == 0 ? key : value;
        ++p;
    }
    return conversions == 2 ? line : std::string();
}

} // namespace

extern "C" int OLIBCFileGetKeyValue(const char* path, const char* key, char* buf, int cbBuf, int flags)
{
    (void)flags;
    if (key == nullptr || buf == nullptr || cbBuf <= 0)
        return -1;
    std::string value;
    const int found = olibc::findLine(path, [&](const std::string& line) { return lineValue(line, key, value); });
    return found == 1 ? olibc::copyOut(buf, cbBuf, value) : found;
}

extern "C" int OLIBCFileSetKeyValue(const char* path, const char* key, const char* value, const char* fmt)
{
    if (key == nullptr || value == nullptr || *key == '\0')
        return -1;
    if (fmt == nullptr)
        fmt = "%s=%s\n";
    std::string newLine = keyValueLine(fmt, key, value);
    if (newLine.empty())
        return -1;
    if (newLine.back() != '\n')
        newLine += '\n';

    const std::string real = olibc::rooted(path);
    if (real.empty())
        return -1;
    std::string content;
    if (!olibc::readAll(real, content) && OLIBCFileExist(path) == 1)
        return -1;

    std::string out;
    bool replaced = false;
    olibc::forEachLine(content, [&](const std::string& line) {
        std::string old;
        if (!replaced && lineValue(line, key, old)) {
            out += newLine;
            replaced = true;
        } else {
            out += line;
        }
        return true;
    });
    if (!replaced) {
        if (!out.empty() && out.back() != '\n')
            out += '\n';
        out += newLine;
    }
    return olibc::replaceAll(real, out) ? 1 : -1;
}
