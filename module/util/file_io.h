// File helpers of the module. Every path is an appliance path ("/etc/...");
// it is resolved under the platform's root directory before it is opened.
#ifndef ORVA_UTIL_FILE_IO_H
#define ORVA_UTIL_FILE_IO_H

#include <cstdio>
#include <string>
#include <sys/types.h>

namespace orva {

// The path as the platform resolves it; "" when it cannot be resolved.
std::string resolvePath(const char* path);

// The folder part of a path (before its last "/"; "." without one) and the
// name after it.
std::string folderOf(const std::string& path);
std::string nameOf(const std::string& path);

// access(R_OK) on the resolved path.
bool isReadable(const char* path);

// The mode and owner a new version of a file is given. A file that replaces
// another keeps its mode and owner (a settings file kept at 0600 stays so);
// a new file is the writer's own, 0644.
struct FileMode {
    mode_t mode = 0644;
    uid_t uid = static_cast<uid_t>(-1); // -1: the writer's own
    gid_t gid = static_cast<gid_t>(-1);
};

// The mode to give whatever replaces the file at the real path: a regular
// file's own permission bits (not its set-id bits) and owner; the default
// for anything else (a link is not followed).
FileMode modeToKeep(const std::string& realPath);

// Makes a file from the mkostemp pattern (real path ending in "XXXXXX") with
// the content, the mode and the owner, synced to disk. Its name; "" when it
// could not be made whole, and then nothing is left behind.
std::string writeSyncedTemp(std::string pattern, const std::string& content, const FileMode& mode);

// fsync of a folder, so that the renames and deletions in it are durable.
void syncDirectory(const std::string& realDir);

// Replaces the file whole: the content is written to a hidden temporary file
// in the same directory, with the mode and owner of the file it replaces,
// flushed and synced, then renamed over the old one. On any failure the old
// file stays as it was and the temporary is removed.
bool replaceFile(const char* path, const std::string& content);

// Owns a stdio stream; closes it on every way out.
class Stream {
public:
    Stream() = default;
    explicit Stream(FILE* fp) : fp_(fp) {}
    Stream(const Stream&) = delete;
    Stream& operator=(const Stream&) = delete;
    ~Stream() { close(); }

    FILE* get() const { return fp_; }
    explicit operator bool() const { return fp_ != nullptr; }
    // fclose's result; 0 when nothing was open.
    int close();

private:
    FILE* fp_ = nullptr;
};

// Opens the resolved path like fopen ("r", "w", "a", with "+"), but never
// through a symbolic link: the module's files are written as root in
// folders where a link must not send a read or write elsewhere. A link is
// refused with a syslog message (errno ELOOP).
Stream openStream(const char* path, const char* mode);

// open(2) of a resolved path with O_NOFOLLOW and O_CLOEXEC, and the same
// message for a link.
int openNoFollow(const std::string& realPath, int flags, int mode = 0644);

// Reads one line with its line end, of any length. False at the end of the
// file or on a read error.
bool readLine(FILE* fp, std::string& line);

// Bounded copy into a fixed buffer: at most cb-1 bytes, always NUL-terminated.
void copyText(char* dst, size_t cb, const char* src);
void copyText(char* dst, size_t cb, const std::string& src);

} // namespace orva

#endif
