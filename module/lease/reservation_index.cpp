#include "reservation_index.h"

#include "conf/dhcp_server_conf.h"
#include "lease_text.h"
#include "olibc.h"

#include <algorithm>
#include <cstring>

namespace orva {

namespace {

constexpr std::string_view kHostKey = "dhcp-host=";
// The search text is composed in a buffer of 1024 bytes, and the line that
// it finds is copied into one.
constexpr size_t kSearchMaxChars = 1023;
constexpr size_t kLineCopyMaxChars = 1023;
// No client text that is looked up is longer than this, so no key needs more.
constexpr size_t kClientMaxChars = kSearchMaxChars - kHostKey.size();

void buildIndex(ReservationIndex& index)
{
    index.built = true;
    if (OLIBCFileTouch(DHCPD_STATIC_FILE) < 0 || !loadFile(DHCPD_STATIC_FILE, index.content))
        return;
    index.readable = true;
    splitLines(index.content, index.lines);
    // The search is by containment: a client may follow any "dhcp-host=" of
    // a line, not only the one at its start.
    for (size_t i = 0; i < index.lines.size(); ++i) {
        const std::string_view line = index.lines[i];
        for (size_t at = line.find(kHostKey); at != std::string_view::npos; at = line.find(kHostKey, at + 1)) {
            const std::string_view rest = firstBytes(line.substr(at + kHostKey.size()), kClientMaxChars);
            index.keys.push_back({textHead(rest), rest, static_cast<uint32_t>(i)});
        }
    }
    std::sort(index.keys.begin(), index.keys.end(), [](const HostKey& a, const HostKey& b) {
        return a.rest != b.rest ? a.rest < b.rest : a.line < b.line;
    });
    // A sparse table: the first line of any run of keys in two lookups.
    std::vector<uint32_t> level(index.keys.size());
    for (size_t i = 0; i < index.keys.size(); ++i)
        level[i] = index.keys[i].line;
    index.firstLine.push_back(std::move(level));
    for (size_t width = 2; width <= index.keys.size(); width *= 2) {
        const std::vector<uint32_t>& below = index.firstLine.back();
        std::vector<uint32_t> next(index.keys.size() - width + 1);
        for (size_t i = 0; i < next.size(); ++i)
            next[i] = std::min(below[i], below[i + width / 2]);
        index.firstLine.push_back(std::move(next));
    }
}

// The sign of comparing the key, cut to the client's length, with the
// client. The heads decide where their first bytes differ: a byte of the
// head that lies past the key's end is 0, below any byte of a client (a C
// text), which is how a shorter key compares too.
int compareKeyWithClient(const HostKey& key, std::string_view client, const TextHead& clientHead)
{
    const size_t m = std::min<size_t>(client.size(), 16);
    const uint64_t highMask = m >= 8 ? ~uint64_t(0) : m == 0 ? 0 : ~uint64_t(0) << (8 * (8 - m));
    const uint64_t lowMask = m <= 8 ? 0 : m >= 16 ? ~uint64_t(0) : ~uint64_t(0) << (8 * (16 - m));
    if ((key.head.high & highMask) != (clientHead.high & highMask))
        return (key.head.high & highMask) < (clientHead.high & highMask) ? -1 : 1;
    if ((key.head.low & lowMask) != (clientHead.low & lowMask))
        return (key.head.low & lowMask) < (clientHead.low & lowMask) ? -1 : 1;
    return key.rest.substr(0, client.size()).compare(client);
}

// The first line that holds "dhcp-host=" + client, or npos.
size_t firstLineWithClient(const ReservationIndex& index, std::string_view client)
{
    // The keys that begin with client form one run.
    const TextHead head = textHead(client);
    const auto lo = std::lower_bound(index.keys.begin(), index.keys.end(), client,
                                     [&](const HostKey& k, std::string_view c) {
                                         return compareKeyWithClient(k, c, head) < 0;
                                     });
    const auto hi = std::upper_bound(lo, index.keys.end(), client, [&](std::string_view c, const HostKey& k) {
        return compareKeyWithClient(k, c, head) > 0;
    });
    if (lo == hi)
        return std::string_view::npos;
    const size_t from = static_cast<size_t>(lo - index.keys.begin());
    const size_t count = static_cast<size_t>(hi - lo);
    size_t p = 0;
    while ((size_t(2) << p) <= count)
        ++p;
    const std::vector<uint32_t>& level = index.firstLine[p];
    return std::min(level[from], level[from + count - (size_t(1) << p)]);
}

// Whether prefix + address + suffix occurs in the text.
bool holdsBetween(std::string_view text, std::string_view prefix, std::string_view address, std::string_view suffix)
{
    for (size_t at = text.find(address); at != std::string_view::npos; at = text.find(address, at + 1)) {
        if (at >= prefix.size() && text.substr(at - prefix.size(), prefix.size()) == prefix &&
            text.substr(at + address.size(), suffix.size()) == suffix)
            return true;
    }
    return false;
}

} // namespace

int findReservation(ReservationIndex& index, const char* address, const char* client)
{
    if (!index.built)
        buildIndex(index);
    if (!index.readable || address == nullptr || client == nullptr)
        return -1;
    std::string_view clientPrefix = "";
    std::string_view needlePrefix;
    std::string_view needleSuffix;
    if (BlOLIBIsIpAddr(address) == 1) {
        needlePrefix = needleSuffix = ",";
    } else if (BlOLIBIsv6IpAddrValid(address) == 1) {
        clientPrefix = "id:";
        needlePrefix = ",[";
        needleSuffix = "],";
    } else {
        return -1;
    }
    // The client as it follows "dhcp-host=" in the search text, cut as the
    // search text is.
    char wanted[kClientMaxChars];
    memcpy(wanted, clientPrefix.data(), clientPrefix.size());
    const size_t clientChars = strnlen(client, kClientMaxChars - clientPrefix.size());
    memcpy(wanted + clientPrefix.size(), client, clientChars);
    const size_t line = firstLineWithClient(index, std::string_view(wanted, clientPrefix.size() + clientChars));
    if (line == std::string_view::npos)
        return 0;
    // The line as the search copies it out: without its line end, up to a NUL, cut.
    const std::string_view copy = firstBytes(cText(withoutLineEnd(index.lines[line])), kLineCopyMaxChars);
    return holdsBetween(copy, needlePrefix, address, needleSuffix) ? 1 : 0;
}

} // namespace orva
