/*
 * Turns two texts into one list of prefixed lines. linesOf splits each text, then lineDiff strips
 * the equal head and tail so that the quadratic table covers just the lines between them. The
 * output keeps file order: head, middle, tail.
 */
#include "history_diff.h"

#include <algorithm>

namespace orva {

namespace {

// The most cells of the subsequence table (a 2000 by 2000 line middle).
constexpr size_t kMaxTable = 4000000;

// A final newline ends the last line and adds no empty one, so "a\nb" and "a\nb\n" give the same
// two lines and their diff shows no change. Empty text gives no lines.
std::vector<std::string> linesOf(const std::string& text)
{
    std::vector<std::string> lines;
    size_t start = 0;
    while (start < text.size()) {
        const size_t end = text.find('\n', start);
        if (end == std::string::npos) {
            lines.push_back(text.substr(start));
            break;
        }
        lines.push_back(text.substr(start, end - start));
        start = end + 1;
    }
    return lines;
}

} // namespace

std::vector<std::string> lineDiff(const std::string& before, const std::string& after)
{
    const std::vector<std::string> a = linesOf(before);
    const std::vector<std::string> b = linesOf(after);
    size_t head = 0;
    while (head < a.size() && head < b.size() && a[head] == b[head])
        ++head;
    size_t tail = 0;
    // The tail is limited to what the head left over, so no line is matched twice: one line "x"
    // against two lines "x" gives head 1, tail 0 and one added line.
    while (tail < a.size() - head && tail < b.size() - head && a[a.size() - 1 - tail] == b[b.size() - 1 - tail])
        ++tail;
    std::vector<std::string> out;
    for (size_t i = 0; i < head; ++i)
        out.push_back(" " + a[i]);
    const size_t n = a.size() - head - tail;
    const size_t m = b.size() - head - tail;
    // A middle of 1999 by 1999 lines needs exactly 4000000 cells and still gets the table.
    if ((n + 1) * (m + 1) > kMaxTable) {
        for (size_t i = 0; i < n; ++i)
            out.push_back("-" + a[head + i]);
        for (size_t j = 0; j < m; ++j)
            out.push_back("+" + b[head + j]);
    } else {
        // common[i][j]: the longest common subsequence of a's middle from i
        // and b's middle from j.
        std::vector<size_t> common((n + 1) * (m + 1), 0);
        const auto at = [&](size_t i, size_t j) -> size_t& { return common[i * (m + 1) + j]; };
        // Runs backwards because each cell reads the row below and the column to the right; the
        // extra last row and column stay 0 as the base.
        for (size_t i = n; i-- > 0;)
            for (size_t j = m; j-- > 0;)
                at(i, j) = a[head + i] == b[head + j] ? at(i + 1, j + 1) + 1 : std::max(at(i + 1, j), at(i, j + 1));
        size_t i = 0;
        size_t j = 0;
        while (i < n || j < m) {
            if (i < n && j < m && a[head + i] == b[head + j]) {
                out.push_back(" " + a[head + i]);
                ++i;
                ++j;
            } else if (j == m || (i < n && at(i + 1, j) >= at(i, j + 1))) {
                // A tie takes the removal first, so a replaced line shows as "-old", then "+new".
                out.push_back("-" + a[head + i++]);
            } else {
                out.push_back("+" + b[head + j++]);
            }
        }
    }
    for (size_t i = a.size() - tail; i < a.size(); ++i)
        out.push_back(" " + a[i]);
    return out;
}

} // namespace orva
