// A line diff of two texts, for the change history's "get": each line of
// the result is " " (kept), "-" (only before) or "+" (only after) followed
// by the line. Lines common to both ends are matched first; the middle is
// matched by longest common subsequence when it is small enough, and shown
// as removed then added otherwise, so that a large file never costs more
// than a bounded amount of work.
#ifndef ORVA_API_HISTORY_DIFF_H
#define ORVA_API_HISTORY_DIFF_H

#include <string>
#include <vector>

namespace orva {

std::vector<std::string> lineDiff(const std::string& before, const std::string& after);

} // namespace orva

#endif
