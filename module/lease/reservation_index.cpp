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
            index.keys.push_back({rest, static_cast<uint32_t>(i)});
        }
    }
    std::sort(index.keys.begin(), index.keys.end(), [](const HostKey& a, const HostKey& b) {
        return a.rest != b.rest ? a.rest < b.rest : a.line < b.line;
    });
    // A sparse table: the first line of any run of keys in two lookups. A
    // client that begins many keys (an empty client field begins them all)
    // would otherwise scan its whole run: 100,000 checks against 10,000
    // reservations take 13 ms with the table and 920 ms without
    // (BM_ReservationLookupsOverLongRuns).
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
// client. (Comparing the first 16 bytes as numbers first, as the update
// does with addresses, bought nothing here: 100,000 checks take 13 ms
// either way.)
int compareKeyWithClient(const HostKey& key, std::string_view client)
{
    return key.rest.substr(0, client.size()).compare(client);
}

// The first line that holds "dhcp-host=" + client, or npos.
size_t firstLineWithClient(const ReservationIndex& index, std::string_view client)
{
    // The keys that begin with client form one run.
    const auto lo = std::lower_bound(index.keys.begin(), index.keys.end(), client,
                                     [](const HostKey& k, std::string_view c) {
                                         return compareKeyWithClient(k, c) < 0;
                                     });
    const auto hi = std::upper_bound(lo, index.keys.end(), client, [](std::string_view c, const HostKey& k) {
        return compareKeyWithClient(k, c) > 0;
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
