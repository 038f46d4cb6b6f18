// The module's whole-file replacement when writing fails: the old file stays
// as it was, no temporary file is left behind, and the failure is reported.
#include "module_test.h"
#include "child_report.h"
#include "dir_snapshot.h"
#include "file_mode.h"
#include "file_size_limit.h"

#include "util/file_io.h"

#include <sched.h>
#include <sys/mount.h>
#include <sys/resource.h>
#include <unistd.h>

#include <csignal>
#include <filesystem>
#include <cstring>
#include <functional>

namespace {

using orva_test::FileSizeLimit;
using orva_test::ModuleTest;
using orva_test::snapshot;
using orva_test::snapshotDiff;

constexpr const char* kFile = "/etc/dhcpd/dhcpd-eth0-eth00.conf";
const std::string kOld = "interface=eth0\n";
const std::string kNew(8192, 'x');

} // namespace

// Each failure (no directory to hold the temporary file, a directory in the
// file's place, a write cut short) leaves the tree as it was.
TEST_F(ModuleTest, ReplaceFileFailuresLeaveTheTreeAsItWas)
{
    struct Case {
        const char* what;
        const char* path;
        std::function<void()> prepare;
        rlim_t sizeLimit; // 0: none
    };
    const Case cases[] = {
        {"no directory", "/etc/missing/x.conf", [] {}, 0},
        {"a directory in its place", kFile,
         [&] {
             root.remove(kFile);
             root.write(std::string(kFile) + "/inside", "kept\n");
         },
         0},
        {"write cut short", kFile, [] {}, 4096},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::error_code ec;
        std::filesystem::remove_all(root.path(kFile), ec);
        root.write(kFile, kOld);
        c.prepare();
        const orva_test::DirSnapshot before = snapshot(root.dir());
        bool replaced;
        if (c.sizeLimit != 0) {
            FileSizeLimit limit(c.sizeLimit);
            replaced = orva::replaceFile(c.path, kNew);
        } else {
            replaced = orva::replaceFile(c.path, kNew);
        }
        EXPECT_FALSE(replaced);
        EXPECT_EQ(snapshotDiff(before, snapshot(root.dir())), "");
    }
    // The same write without a limit succeeds: the cases fail for their cause.
    root.write(kFile, kOld);
    EXPECT_TRUE(orva::replaceFile(kFile, kNew));
    EXPECT_EQ(root.read(kFile), kNew);
}

// A full file system (a small tmpfs over /etc/dhcpd, in a mount namespace of
// a child process): the write or the sync fails, the old file stays whole.
TEST_F(ModuleTest, ReplaceFileOnAFullFileSystemKeepsTheOldFile)
{
    if (geteuid() != 0)
        GTEST_SKIP() << "mounting a tmpfs needs root";
    const std::string text = orva_test::reportFromChild([&]() -> std::string {
        if (unshare(CLONE_NEWNS) != 0 || mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0)
            return std::string("skip: no mount namespace: ") + strerror(errno);
        if (mount("tmpfs", root.path("/etc/dhcpd").c_str(), "tmpfs", 0, "size=64k") != 0)
            return std::string("skip: cannot mount a tmpfs: ") + strerror(errno);
        root.write(kFile, kOld);
        // Fill what is left, a page at a time, until the file system refuses;
        // at most 1 MiB, far more than the 64 KiB mounted, so that nothing
        // but that tmpfs can ever fill.
        FILE* filler = fopen(root.path("/etc/dhcpd/filler").c_str(), "w");
        const std::string page(4096, 'f');
        for (int pages = 0; filler != nullptr && pages < 256; ++pages) {
            if (fwrite(page.data(), 1, page.size(), filler) != page.size() || fflush(filler) != 0)
                break;
        }
        if (filler != nullptr)
            fclose(filler);
        const orva_test::DirSnapshot before = snapshot(root.dir());
        if (orva::replaceFile(kFile, kNew))
            return "replaced on a full file system";
        return snapshotDiff(before, snapshot(root.dir()));
    });
    if (text.rfind("skip: ", 0) == 0)
        GTEST_SKIP() << text;
    EXPECT_EQ(text, "");
}

// A replaced file keeps its mode and owner, so that a file kept private stays
// private; a new file is the writer's, 0644.
TEST_F(ModuleTest, ReplaceFileKeepsModeAndOwner)
{
    const std::string real = root.path(kFile);
    root.write(kFile, kOld);
    ASSERT_EQ(chmod(real.c_str(), 0600), 0);
    const bool nobodys = orva_test::giveToNobody(real);
    ASSERT_TRUE(orva::replaceFile(kFile, kNew));
    EXPECT_EQ(root.read(kFile), kNew);
    orva_test::expectModeAndOwner(real, 0600, nobodys);

    // Set-id bits are not passed on to the new content.
    ASSERT_EQ(chmod(real.c_str(), 04755), 0);
    ASSERT_TRUE(orva::replaceFile(kFile, kOld));
    orva_test::expectModeAndOwner(real, 0755, nobodys);

    root.remove(kFile);
    ASSERT_TRUE(orva::replaceFile(kFile, kNew));
    orva_test::expectModeAndOwner(real, 0644, false);
}
