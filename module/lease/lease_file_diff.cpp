#include "lease_file_diff.h"

#include "lease_text.h"

#include <algorithm>
#include <cstring>
#include <unordered_map>

namespace orva {

namespace {

// Bytes compared a block at a time: memcmp reads many a step.
constexpr size_t kBlock = 4096;

size_t commonPrefix(std::string_view a, std::string_view b)
{
    const size_t n = std::min(a.size(), b.size());
    size_t at = 0;
    while (at + kBlock <= n && memcmp(a.data() + at, b.data() + at, kBlock) == 0)
        at += kBlock;
    while (at < n && a[at] == b[at])
        ++at;
    return at;
}

// The common suffix of a and b that leaves at least skip bytes of each.
size_t commonSuffix(std::string_view a, std::string_view b, size_t skip)
{
    const size_t n = std::min(a.size(), b.size()) - skip;
    const char* const ea = a.data() + a.size();
    const char* const eb = b.data() + b.size();
    size_t length = 0;
    while (length + kBlock <= n && memcmp(ea - length - kBlock, eb - length - kBlock, kBlock) == 0)
        length += kBlock;
    while (length < n && ea[-1 - static_cast<std::ptrdiff_t>(length)] == eb[-1 - static_cast<std::ptrdiff_t>(length)])
        ++length;
    return length;
}

bool lineStart(std::string_view text, size_t at)
{
    return at == 0 || text[at - 1] == '\n';
}

} // namespace

void diffLeaseFiles(std::string_view earlier, std::string_view later, LeaseFileDiff& diff)
{
    diff.removed.clear();
    diff.added.clear();
    const size_t prefix = commonPrefix(earlier, later);
    // The window starts at the start of the line in which they part.
    const size_t lastNewline = earlier.substr(0, prefix).rfind('\n');
    diff.windowAt = lastNewline == std::string_view::npos ? 0 : lastNewline + 1;
    // And ends where a line starts in both, within the common suffix.
    const size_t suffix = commonSuffix(earlier, later, prefix);
    size_t earlierEnd = earlier.size() - suffix;
    size_t laterEnd = later.size() - suffix;
    if (suffix > 0 && !(lineStart(earlier, earlierEnd) && lineStart(later, laterEnd))) {
        const size_t newline = earlier.substr(earlierEnd).find('\n');
        const size_t step = newline == std::string_view::npos ? suffix : newline + 1;
        earlierEnd += step;
        laterEnd += step;
    }
    diff.earlierEnd = earlierEnd;
    diff.laterEnd = laterEnd;
    std::vector<std::string_view> before;
    std::vector<std::string_view> after;
    splitLines(earlier.substr(diff.windowAt, earlierEnd - diff.windowAt), before);
    splitLines(later.substr(diff.windowAt, laterEnd - diff.windowAt), after);
    diff.earlierLines = before.size();
    diff.laterLines = after.size();
    // Renewals keep every line in its place: compared pair by pair.
    if (before.size() == after.size()) {
        for (size_t i = 0; i < before.size(); ++i) {
            if (before[i] != after[i]) {
                diff.removed.push_back(before[i]);
                diff.added.push_back(after[i]);
            }
        }
        return;
    }
    // A lease added or gone moves the lines after it: matched by content.
    std::unordered_map<std::string_view, size_t> left;
    left.reserve(before.size());
    for (const std::string_view line : before)
        ++left[line];
    for (const std::string_view line : after) {
        const auto found = left.find(line);
        if (found != left.end() && found->second > 0)
            --found->second;
        else
            diff.added.push_back(line);
    }
    for (const std::string_view line : before) {
        const auto found = left.find(line);
        if (found->second > 0) {
            --found->second;
            diff.removed.push_back(line);
        }
    }
}

} // namespace orva
