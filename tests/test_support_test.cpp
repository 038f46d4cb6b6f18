// The test support itself: a root gives back the ORVA_ROOT it found, and a
// snapshot comparison names every difference.
#include "module_test.h"
#include "dir_snapshot.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>

namespace {

using orva_test::snapshot;
using orva_test::snapshotDiff;
using orva_test::TestRoot;

std::string currentRoot()
{
    const char* root = getenv("ORVA_ROOT");
    return root != nullptr ? root : "(unset)";
}

} // namespace

// A root inside another leaves the outer one in force when it goes; the
// outer one gives back what was there before it, set or not.
TEST(TestRootTest, GivesBackTheRootItFound)
{
    for (const char* before : {"(unset)", "/srv/outer-root"}) {
        SCOPED_TRACE(before);
        if (std::string(before) == "(unset)")
            unsetenv("ORVA_ROOT");
        else
            setenv("ORVA_ROOT", before, 1);
        {
            TestRoot outer;
            EXPECT_EQ(currentRoot(), outer.dir());
            {
                TestRoot inner;
                EXPECT_EQ(currentRoot(), inner.dir());
            }
            EXPECT_EQ(currentRoot(), outer.dir());
        }
        EXPECT_EQ(currentRoot(), before);
    }
    unsetenv("ORVA_ROOT");
}

// Added, removed and changed files, a changed mode and a file turned into a
// directory each give one line, in path order; equal trees give "".
TEST(DirSnapshotTest, NamesEveryDifference)
{
    TestRoot root;
    root.write("/etc/dhcpd/a.conf", "one\n");
    root.write("/etc/dhcpd/b.conf", "two\n");
    root.write("/etc/dhcpd/c.conf", "three\n");
    root.write("/etc/dhcpd/d.conf", "four\n");
    root.write("/etc/dhcpd/e.conf", "five\n");
    chmod(root.path("/etc/dhcpd/d.conf").c_str(), 0644);
    const orva_test::DirSnapshot before = snapshot(root.dir());
    EXPECT_EQ(snapshotDiff(before, snapshot(root.dir())), "");
    EXPECT_EQ(before, snapshot(root.dir()));

    root.write("/etc/dhcpd/a.conf", "one\tmore\n");
    root.remove("/etc/dhcpd/b.conf");
    root.write("/etc/dhcpd/.new.conf", "new\n");
    chmod(root.path("/etc/dhcpd/d.conf").c_str(), 0600);
    root.remove("/etc/dhcpd/e.conf");
    std::filesystem::create_directory(root.path("/etc/dhcpd/e.conf"));
    chmod(root.path("/etc/dhcpd/e.conf").c_str(), 0644);
    const orva_test::DirSnapshot after = snapshot(root.dir());
    EXPECT_NE(before, after);
    EXPECT_EQ(snapshotDiff(before, after), "+ etc/dhcpd/.new.conf: \"new\\n\"\n"
                                           "~ etc/dhcpd/a.conf: \"one\\n\" -> \"one\\x09more\\n\"\n"
                                           "- etc/dhcpd/b.conf\n"
                                           "~ etc/dhcpd/d.conf: mode 0644 -> 0600\n"
                                           "~ etc/dhcpd/e.conf: kind f -> d\n");
    EXPECT_TRUE(snapshot(root.path("/no/such/dir")).entries.empty());
}
