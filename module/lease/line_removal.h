// Removing, pattern after pattern, every line of a file that contains the
// pattern, worked out in one go.
#ifndef ORVA_LEASE_LINE_REMOVAL_H
#define ORVA_LEASE_LINE_REMOVAL_H

#include <cstddef>
#include <string_view>
#include <vector>

namespace orva {

struct LineRemovalPlan {
    std::vector<bool> removed; // per line
    size_t removedCount = 0;
    // The first pattern whose removal would find no line left that contains
    // it (the removals stop there, the earlier ones done); npos when none.
    size_t failedPattern = static_cast<size_t>(-1);
};

// What the removals leave: for each pattern in turn, every line still there
// that contains it goes; a pattern that finds none stops the removals.
// Lines are the file's lines with their "\n"; a pattern holds no "\n".
// The work grows with the text, not with lines times patterns, for patterns
// of three or more space-separated fields.
LineRemovalPlan planLineRemovals(const std::vector<std::string_view>& lines,
                                 const std::vector<std::string_view>& patterns);

} // namespace orva

#endif
