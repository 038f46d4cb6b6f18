#include "lease_text.h"

#include "util/file_io.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include <cctype>
#include <cstring>
#include <limits>

namespace orva {

std::string_view cText(std::string_view text)
{
    const size_t nul = text.find('\0');
    return nul == std::string_view::npos ? text : text.substr(0, nul);
}

void splitAtSpaces(std::string_view text, LeaseFields& fields)
{
    fields.count = 0;
    if (text.empty())
        return;
    size_t start = 0;
    while (true) {
        const size_t space = text.find(' ', start);
        const size_t end = space == std::string_view::npos ? text.size() : space;
        if (fields.count < LeaseFields::kKept)
            fields.field[fields.count] = text.substr(start, end - start);
        ++fields.count;
        if (space == std::string_view::npos)
            return;
        start = space + 1;
    }
}

int64_t parseExpiryNumber(std::string_view text)
{
    size_t i = 0;
    while (i < text.size() && isspace(static_cast<unsigned char>(text[i])))
        ++i;
    bool negative = false;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) {
        negative = text[i] == '-';
        ++i;
    }
    // Accumulated as a magnitude held at one past the largest value, which
    // the lowest value needs and every longer number stays at.
    constexpr uint64_t kLimit = uint64_t(std::numeric_limits<int64_t>::max()) + 1;
    uint64_t magnitude = 0;
    for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i) {
        const uint64_t digit = static_cast<uint64_t>(text[i] - '0');
        magnitude = magnitude > (kLimit - digit) / 10 ? kLimit : magnitude * 10 + digit;
    }
    if (!negative)
        return magnitude >= kLimit ? std::numeric_limits<int64_t>::max() : static_cast<int64_t>(magnitude);
    return magnitude >= kLimit ? std::numeric_limits<int64_t>::min() : -static_cast<int64_t>(magnitude);
}

char* writeDigits(char* out, uint64_t value)
{
    char digits[20];
    size_t n = 0;
    do {
        digits[n++] = static_cast<char>('0' + value % 10);
        value /= 10;
    } while (value != 0);
    while (n > 0)
        *out++ = digits[--n];
    return out;
}

void appendDecimal(std::string& out, int64_t value)
{
    char text[21];
    char* end = text;
    if (value < 0)
        *end++ = '-';
    // The magnitude as unsigned: the lowest value has no positive twin.
    end = writeDigits(end, value < 0 ? 0 - static_cast<uint64_t>(value) : static_cast<uint64_t>(value));
    out.append(text, static_cast<size_t>(end - text));
}

void splitLines(std::string_view content, std::vector<std::string_view>& lines)
{
    lines.clear();
    size_t start = 0;
    while (start < content.size()) {
        const size_t newline = content.find('\n', start);
        const size_t end = newline == std::string_view::npos ? content.size() : newline + 1;
        lines.push_back(content.substr(start, end - start));
        start = end;
    }
}

std::string_view trimSpace(std::string_view text)
{
    size_t begin = 0;
    size_t end = text.size();
    while (begin < end && isspace(static_cast<unsigned char>(text[begin])))
        ++begin;
    while (end > begin && isspace(static_cast<unsigned char>(text[end - 1])))
        --end;
    return text.substr(begin, end - begin);
}

std::string_view withoutLineEnd(std::string_view text)
{
    if (!text.empty() && text.back() == '\n')
        text.remove_suffix(1);
    if (!text.empty() && text.back() == '\r')
        text.remove_suffix(1);
    return text;
}

std::string_view firstBytes(std::string_view text, size_t maxBytes)
{
    return text.substr(0, maxBytes);
}

TextHead textHead(std::string_view text)
{
    TextHead head;
    for (size_t i = 0; i < 16 && i < text.size(); ++i) {
        uint64_t& half = i < 8 ? head.high : head.low;
        half |= uint64_t(static_cast<unsigned char>(text[i])) << (8 * (7 - i % 8));
    }
    return head;
}

bool loadFile(const char* path, std::string& content)
{
    const std::string real = resolvePath(path);
    if (real.empty())
        return false;
    // The descriptor itself, not a stdio stream: a client list reads five
    // files, and a stream costs each an allocation of its buffer and reads
    // of 4 KiB past the first.
    const int fd = openNoFollow(real, O_RDONLY);
    if (fd < 0)
        return false;
    content.clear();
    // Read straight into the text, sized to the file once.
    struct stat st;
    size_t chunk = 65536;
    if (fstat(fd, &st) == 0 && st.st_size > 0)
        chunk = static_cast<size_t>(st.st_size) + 1;
    bool whole = true;
    while (true) {
        const size_t used = content.size();
        content.resize(used + chunk);
        const ssize_t n = read(fd, &content[used], chunk);
        content.resize(used + (n > 0 ? static_cast<size_t>(n) : 0));
        if (n < 0 && errno == EINTR)
            continue;
        // A read error is no end of file: what was read is not the whole
        // file, and the log is rewritten from it.
        if (n <= 0) {
            whole = n == 0;
            break;
        }
        if (static_cast<size_t>(n) == chunk)
            continue;
        // Short of what was asked: most likely the end, which a read into a
        // small buffer tells without growing the text (growing it would
        // double its size, and the peak of a large call).
        char probe[4096];
        ssize_t more;
        do
            more = read(fd, probe, sizeof(probe));
        while (more < 0 && errno == EINTR);
        if (more <= 0) {
            whole = more == 0;
            break;
        }
        content.append(probe, static_cast<size_t>(more));
    }
    close(fd);
    return whole;
}

} // namespace orva
