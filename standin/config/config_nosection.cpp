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

#include "file_access.h"

#include <algorithm>

namespace orvawireless {
namespace utils {

namespace {

const char kHexDigits[] = "0123456789abcdef";

std::string quoted(const std::string& value)
{
    std::string out = "\"";
    for (const char ch : value) {
        const unsigned char c = static_cast<unsigned char>(ch);
        switch (c) {
        case '\\':
            out += "\\\\";
            break;
        case '"':
            out += "\\\"";
            break;
        case '\n':
            out += "\\n";
            break;
        case '\r':
            out += "\\r";
            break;
        case '\t':
            out += "\\t";
            break;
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
        case '\\':
            out += '\\';
            break;
        case '"':
            out += '"';
            break;
        case 'n':
            out += '\n';
            break;
        case 'r':
            out += '\r';
            break;
        case 't':
            out += '\t';
            break;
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

// The key and value of a line; false for a line that holds none (blank,
// a comment, no "=", a quoted value that does not decode).
bool keyValueOf(const std::string& line, std::string& key, std::string& value)
{
    const std::string body = trimmed(line);
    const size_t eq = body.find('=');
    if (body.empty() || body[0] == '#' || eq == std::string::npos)
        return false;
    key = trimmed(body.substr(0, eq));
    const std::string rest = trimmed(body.substr(eq + 1));
    if (!rest.empty() && rest[0] == '"')
        return unquoted(rest, value);
    value = rest;
    return true;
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
    const std::string real = olibc::rooted(GetName().c_str());
    if (real.empty())
        return -1;
    std::string content;
    for (const auto& entry : entries_) {
        if (!isWritableKey(entry.first))
            return -1;
        content += entry.first + "=" + quoted(entry.second) + "\n";
    }
    return olibc::replaceAll(real, content, 0644) ? 0 : -1;
}

int ConfigNoSection::Read()
{
    std::string content;
    if (!olibc::readAll(olibc::rooted(GetName().c_str()), content))
        return -1;
    entries_.clear();
    olibc::forEachLine(content, [&](const std::string& line) {
        std::string key;
        std::string value;
        // The first line of a key counts, as with the platform's other
        // key=value readers.
        const auto sameKey = [&](const std::pair<std::string, std::string>& entry) { return entry.first == key; };
        if (keyValueOf(olibc::stripLineEnd(line), key, value) && !key.empty() &&
            std::none_of(entries_.begin(), entries_.end(), sameKey))
            entries_.emplace_back(key, value);
        return true;
    });
    return 0;
}

} // namespace utils
} // namespace orvawireless
