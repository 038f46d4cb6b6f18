// Stand-in of the wireless utilities' configuration class: a file of
// key=value lines without sections.
//
// On disk every value is written in double quotes, with a backslash before a
// backslash or a double quote and escapes for control characters, so that any
// text reads back unchanged. Read also takes the plain form key=value (the
// rest of the line, blanks around it dropped) that other writers of such
// files use; blank lines, lines starting with "#" and lines without "=" are
// skipped.
#include "orva_wireless_config.h"

#include "olibc.h"

#include <cerrno>
#include <climits>
#include <cstdio>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace orvawireless {
namespace utils {

namespace {

std::string resolved(const std::string& path)
{
    char buf[PATH_MAX];
    if (path.empty() || OLIBCResolvePath(path.c_str(), buf, sizeof(buf)) < 0)
        return std::string();
    return std::string(buf);
}

const char kHexDigits[] = "0123456789abcdef";

std::string quoted(const std::string& value)
{
    std::string out = "\"";
    for (const char ch : value) {
        const unsigned char c = static_cast<unsigned char>(ch);
        switch (c) {
        case '\\': out += "\\\\"; break;
        case '"': out += "\\\""; break;
        case '\n': out += "\\n"; break;
        case '\r': out += "\\r"; break;
        case '\t': out += "\\t"; break;
        default:
            if (c < 0x20 || c == 0x7f) {
                out += "\\x";
                out += kHexDigits[c >> 4];
                out += kHexDigits[c & 0x0f];
            } else {
                out += ch;
            }
        }
    }
    return out + "\"";
}

int hexValue(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

// The text of a quoted value starting at text[0] == '"'; false when it is
// not closed or holds an unknown escape (the line is then skipped).
bool unquoted(const std::string& text, std::string& out)
{
    out.clear();
    for (size_t i = 1; i < text.size(); ++i) {
        const char c = text[i];
        if (c == '"')
            return true;
        if (c != '\\') {
            out += c;
            continue;
        }
        if (++i >= text.size())
            return false;
        switch (text[i]) {
        case '\\': out += '\\'; break;
        case '"': out += '"'; break;
        case 'n': out += '\n'; break;
        case 'r': out += '\r'; break;
        case 't': out += '\t'; break;
        case 'x': {
            const int hi = i + 1 < text.size() ? hexValue(text[i + 1]) : -1;
            const int lo = i + 2 < text.size() ? hexValue(text[i + 2]) : -1;
            if (hi < 0 || lo < 0)
                return false;
            out += static_cast<char>(hi * 16 + lo);
            i += 2;
            break;
        }
        default:
            return false;
        }
    }
    return false;
}

std::string trimmed(const std::string& text)
{
    const size_t first = text.find_first_not_of(" \t");
    if (first == std::string::npos)
        return std::string();
    const size_t last = text.find_last_not_of(" \t");
    return text.substr(first, last - first + 1);
}

// A key that reads back as itself: not empty, no "=", no line break, no
// blank at either end and not taken for a comment.
bool isWritableKey(const std::string& key)
{
    return !key.empty() && key.find_first_of("=\r\n", 0, 3) == std::string::npos &&
           key.find('\0') == std::string::npos && trimmed(key) == key && key[0] != '#';
}

bool writeAll(int fd, const std::string& content)
{
    const char* p = content.data();
    size_t left = content.size();
    while (left > 0) {
        const ssize_t n = write(fd, p, left);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        p += n;
        left -= static_cast<size_t>(n);
    }
    return true;
}

// Replaces the file whole: a hidden temporary file beside it is written,
// synced and renamed over it, so a crash or a full disk leaves the old file.
bool replaceWhole(const std::string& real, const std::string& content)
{
    const size_t slash = real.rfind('/');
    const std::string dir = slash == std::string::npos ? std::string(".") : real.substr(0, slash + 1);
    const std::string base = slash == std::string::npos ? real : real.substr(slash + 1);
    std::string tmp = dir + "." + base + ".XXXXXX";
    const int fd = mkostemp(&tmp[0], O_CLOEXEC);
    if (fd < 0)
        return false;
    bool ok = fchmod(fd, 0644) == 0 && writeAll(fd, content) && fsync(fd) == 0;
    if (close(fd) != 0)
        ok = false;
    if (ok && rename(tmp.c_str(), real.c_str()) != 0)
        ok = false;
    if (!ok) {
        unlink(tmp.c_str());
        return false;
    }
    const int dfd = open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dfd >= 0) {
        fsync(dfd);
        close(dfd);
    }
    return true;
}

bool readWhole(const std::string& real, std::string& out)
{
    FILE* fp = fopen(real.c_str(), "re");
    if (fp == nullptr)
        return false;
    out.clear();
    char buf[16384];
    size_t n;
    while ((n = fread(buf, 1, sizeof(buf), fp)) > 0)
        out.append(buf, n);
    const bool ok = ferror(fp) == 0;
    fclose(fp);
    return ok;
}

} // namespace

void ConfigNoSection::AddKeyValue(const std::string& key, bool value)
{
    AddKeyValue(key, std::string(value ? "yes" : "no"));
}

void ConfigNoSection::AddKeyValue(const std::string& key, const std::string& value)
{
    for (auto& entry : entries_) {
        if (entry.first == key) {
            entry.second = value;
            return;
        }
    }
    entries_.emplace_back(key, value);
}

std::string ConfigNoSection::GetKeyValue(const std::string& key) const
{
    for (const auto& entry : entries_) {
        if (entry.first == key)
            return entry.second;
    }
    return std::string();
}

// The file holds exactly the stored keys afterwards: keys that were not
// added are not kept from an earlier file.
int ConfigNoSection::Write()
{
    const std::string real = resolved(GetName());
    if (real.empty())
        return -1;
    std::string content;
    for (const auto& entry : entries_) {
        if (!isWritableKey(entry.first))
            return -1;
        content += entry.first + "=" + quoted(entry.second) + "\n";
    }
    return replaceWhole(real, content) ? 0 : -1;
}

int ConfigNoSection::Read()
{
    const std::string real = resolved(GetName());
    std::string content;
    if (real.empty() || !readWhole(real, content))
        return -1;
    entries_.clear();
    size_t start = 0;
    while (start < content.size()) {
        size_t end = content.find('\n', start);
        if (end == std::string::npos)
            end = content.size();
        std::string line = content.substr(start, end - start);
        start = end + 1;
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        const std::string body = trimmed(line);
        const size_t eq = body.find('=');
        if (body.empty() || body[0] == '#' || eq == std::string::npos)
            continue;
        const std::string key = trimmed(body.substr(0, eq));
        const std::string rest = trimmed(body.substr(eq + 1));
        std::string value;
        if (!rest.empty() && rest[0] == '"') {
            if (!unquoted(rest, value))
                continue;
        } else {
            value = rest;
        }
        // The first line of a key counts, as with the platform's other
        // key=value readers.
        bool seen = false;
        for (const auto& entry : entries_)
            seen = seen || entry.first == key;
        if (!key.empty() && !seen)
            entries_.emplace_back(key, value);
    }
    return 0;
}

} // namespace utils
} // namespace orvawireless
