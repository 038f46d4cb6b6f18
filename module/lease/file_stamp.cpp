/*
 * Turns a file's stat data into a stamp and compares two stamps, so that a caller can tell
 * unchanged content without reading it again.
 */
#include "file_stamp.h"

#include "util/file_io.h"

#include <sys/stat.h>
#include <time.h>

namespace orva {

namespace {

// Far above the tick of the kernel's file-time clock (a few milliseconds).
constexpr int64_t kSettledNs = 200 * 1000 * 1000;

int64_t nanoseconds(const timespec& t)
{
    return static_cast<int64_t>(t.tv_sec) * 1000000000 + t.tv_nsec;
}

} // namespace

FileStamp stampOf(const char* appliancePath)
{
    FileStamp stamp;
    timespec now;
    // The clock is read before stat, so a write between the two does not pass for settled.
    if (clock_gettime(CLOCK_REALTIME, &now) != 0)
        return stamp;
    stamp.path = resolvePath(appliancePath);
    struct stat st;
    if (stamp.path.empty() || stat(stamp.path.c_str(), &st) != 0)
        return stamp;
    stamp.present = true;
    stamp.device = st.st_dev;
    stamp.inode = st.st_ino;
    stamp.size = st.st_size;
    stamp.changedNs = nanoseconds(st.st_ctim);
    stamp.modifiedNs = nanoseconds(st.st_mtim);
    const int64_t taken = nanoseconds(now);
    // Taken at 10.0 s, a change at 9.7 s is settled, one at 9.9 s is not.
    stamp.settled = stamp.changedNs < taken - kSettledNs && stamp.modifiedNs < taken - kSettledNs;
    return stamp;
}

// Only a must be settled: a later write then shows as a different changedNs in b.
bool sameSettledFile(const FileStamp& a, const FileStamp& b)
{
    return a.present && b.present && a.settled && a.path == b.path && a.device == b.device && a.inode == b.inode &&
           a.size == b.size && a.changedNs == b.changedNs && a.modifiedNs == b.modifiedNs;
}

} // namespace orva
