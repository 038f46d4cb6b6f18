// The lines that changed between two versions of dnsmasq's lease file.
// dnsmasq rewrites the whole file whenever a lease changes, yet most of its
// lines stay as they were: the refresh of a long-lived process looks only
// at the lines that differ.
#ifndef ORVA_LEASE_LEASE_FILE_DIFF_H
#define ORVA_LEASE_LEASE_FILE_DIFF_H

#include <cstddef>
#include <string_view>
#include <vector>

namespace orva {

// The texts agree before windowAt and after their windows; inside them,
// removed holds the lines of the earlier text that the later one lacks and
// added those that the later one has anew (each with its "\n", as
// splitLines gives them), as a multiset: a line in both windows, at any
// place, is in neither list. The lines of the later window are those
// between windowAt and laterEnd.
struct LeaseFileDiff {
    size_t windowAt = 0;   // a line start, the same in both texts
    size_t earlierEnd = 0; // the earlier window's end, a line start or the text's end
    size_t laterEnd = 0;
    size_t earlierLines = 0; // lines in each window
    size_t laterLines = 0;
    std::vector<std::string_view> removed;
    std::vector<std::string_view> added;
};

void diffLeaseFiles(std::string_view earlier, std::string_view later, LeaseFileDiff& diff);

} // namespace orva

#endif
