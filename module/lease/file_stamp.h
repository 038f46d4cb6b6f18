// What a file's metadata says of its content, for a long-lived process that
// would otherwise read and hash the lease files on every call to learn that
// nothing changed. A write changes the file's change time (which no caller
// can set back), a replacement its inode; a stamp is trusted only once its
// change time lies well before the moment it was taken, so that a second
// write within one tick of the file-time clock cannot hide behind it.
#ifndef ORVA_LEASE_FILE_STAMP_H
#define ORVA_LEASE_FILE_STAMP_H

#include <cstdint>
#include <string>

namespace orva {

struct FileStamp {
    bool present = false;
    bool settled = false; // changed long enough before it was taken
    std::string path;     // as resolved under the root
    uint64_t device = 0;
    uint64_t inode = 0;
    int64_t size = 0;
    int64_t changedNs = 0;
    int64_t modifiedNs = 0;
};

// The stamp of an appliance path now; not present when it cannot be had.
FileStamp stampOf(const char* appliancePath);

// Whether b is a later stamp of the same content that a settled a stamped.
bool sameSettledFile(const FileStamp& a, const FileStamp& b);

} // namespace orva

#endif
