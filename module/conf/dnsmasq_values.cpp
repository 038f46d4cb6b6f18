#include "dnsmasq_values.h"

#include <cstddef>

namespace orva {

namespace {

constexpr int64_t kMaxStoredLeaseSeconds = 2147483647; // the record's signed 32-bit lease time

} // namespace

// Parses dotted-quad text into a host-order number. dnsmasq reads addresses
// with inet_pton, which refuses a part with a leading zero ("010"), so such a
// part is refused here as well.
bool parseIPv4(const std::string& text, uint32_t& out)
{
    uint32_t value = 0;
    size_t pos = 0;
    for (int part = 0; part < 4; ++part) {
        if (part > 0) {
            if (pos >= text.size() || text[pos] != '.')
                return false;
            ++pos;
        }
        const size_t begin = pos;
        unsigned number = 0;
        while (pos < text.size() && text[pos] >= '0' && text[pos] <= '9' && pos - begin < 3) {
            number = number * 10 + static_cast<unsigned>(text[pos] - '0');
            ++pos;
        }
        const size_t digits = pos - begin;
        if (digits == 0 || number > 255 || (digits > 1 && text[begin] == '0'))
            return false;
        value = (value << 8) | number;
    }
    if (pos != text.size())
        return false;
    out = value;
    return true;
}

bool parseNetmask(const std::string& text, uint32_t& out)
{
    uint32_t mask = 0;
    if (!parseIPv4(text, mask) || mask == 0)
        return false;
    // Contiguous from the top: the inverted mask plus one is a power of two.
    const uint32_t hostBits = ~mask;
    if ((hostBits & (hostBits + 1)) != 0)
        return false;
    out = mask;
    return true;
}

namespace {

bool isLabelChar(char c)
{
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' || c == '_';
}

} // namespace

bool isIPv4Text(const std::string& text)
{
    uint32_t ignored = 0;
    return parseIPv4(text, ignored);
}

bool isNetmaskText(const std::string& text)
{
    uint32_t ignored = 0;
    return parseNetmask(text, ignored);
}

bool isRangeInOneSubnet(const std::string& start, const std::string& end, const std::string& netmask)
{
    uint32_t first = 0;
    uint32_t last = 0;
    uint32_t mask = 0;
    if (!parseIPv4(start, first) || !parseIPv4(end, last) || !parseNetmask(netmask, mask))
        return false;
    return first <= last && (first & mask) == (last & mask);
}

bool isDnsmasqDomain(const std::string& text)
{
    // dnsmasq encodes domain-search as DNS labels in one option of at most
    // 255 bytes, which holds a name of 253 characters.
    if (text.empty() || text.size() > 253)
        return false;
    size_t labelLength = 0;
    for (const char c : text) {
        if (c == '.') {
            if (labelLength == 0)
                return false;
            labelLength = 0;
            continue;
        }
        if (!isLabelChar(c) || ++labelLength > 63)
            return false;
    }
    return labelLength > 0;
}

bool isStorableLeaseMinutes(int64_t minutes)
{
    return minutes >= 0 && minutes <= kMaxStoredLeaseSeconds / 60;
}

} // namespace orva
