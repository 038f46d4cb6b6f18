// What a directory tree holds, to compare before and after a call: every
// entry by its path below the directory, with its kind, its permission bits
// and, for a file, its content (for a symbolic link, its target).
//
//   const DirSnapshot before = snapshot(root.dir());
//   ... a call that must change nothing ...
//   EXPECT_EQ(snapshotDiff(before, snapshot(root.dir())), "");
//
// snapshotDiff names each path that was added, removed or changed, so a
// failure says what the call left behind.
#ifndef ORVA_TESTS_DIR_SNAPSHOT_H
#define ORVA_TESTS_DIR_SNAPSHOT_H

#include <map>
#include <ostream>
#include <string>

namespace orva_test {

struct SnapshotEntry {
    char kind = '?';     // 'f' file, 'd' directory, 'l' symbolic link, '?' anything else
    unsigned mode = 0;   // permission bits
    std::string content; // a file's bytes, a link's target
    bool operator==(const SnapshotEntry& o) const { return kind == o.kind && mode == o.mode && content == o.content; }
    bool operator!=(const SnapshotEntry& o) const { return !(*this == o); }
};

struct DirSnapshot {
    std::map<std::string, SnapshotEntry> entries; // by path below the directory, "etc/dhcpd/x.conf"
    bool operator==(const DirSnapshot& o) const { return entries == o.entries; }
    bool operator!=(const DirSnapshot& o) const { return !(*this == o); }
};

// The tree below dir (a real path), symbolic links not followed. A missing
// dir gives an empty snapshot.
DirSnapshot snapshot(const std::string& dir);

// One line per difference, sorted by path: "+ path" (only after), "- path"
// (only before), "~ path: ..." (changed, with the old and new content or
// mode); "" when the two are equal.
std::string snapshotDiff(const DirSnapshot& before, const DirSnapshot& after);

// For gtest's messages: the paths and sizes.
void PrintTo(const DirSnapshot& snap, std::ostream* out);

} // namespace orva_test

#endif
