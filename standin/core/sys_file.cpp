// Existence, creation, deletion and opening of files.
#include "core_internal.h"
#include "olibc.h"

#include <cstdio>
#include <fcntl.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

// Resolves each path under the root first and treats an empty result as failure. The existence
// test answers 1 or 0, whereas creation and deletion return 0 for success and -1 for failure, so
// the results must not be mixed up.
extern "C" int OLIBCFileExist(const char* path)
{
    const std::string real = olibc::rooted(path);
    struct stat st;
    return !real.empty() && stat(real.c_str(), &st) == 0 ? 1 : 0;
}

extern "C" int OLIBCFileTouch(const char* path)
{
    const std::string real = olibc::rooted(path);
    if (real.empty())
        return -1;
    // Without O_TRUNC an existing file keeps its content.
    const int fd = olibc::openNoFollow(real, O_WRONLY | O_CREAT);
    if (fd < 0)
        return -1;
    return close(fd) == 0 ? 0 : -1;
}

// Unlike unlink, remove also deletes an empty directory.
extern "C" int OLIBCSysRemove(const char* path)
{
    const std::string real = olibc::rooted(path);
    return !real.empty() && remove(real.c_str()) == 0 ? 0 : -1;
}

extern "C" int OLIBCSysUnlink(const char* path)
{
    const std::string real = olibc::rooted(path);
    return !real.empty() && unlink(real.c_str()) == 0 ? 0 : -1;
}

extern "C" FILE* OLIBCSysFopen(const char* path, const char* mode)
{
    if (mode == nullptr)
        return nullptr;
    const std::string real = olibc::rooted(path);
    if (real.empty())
        return nullptr;
    // The "e" flag sets close-on-exec, so programs started later do not inherit the file.
    const std::string cloexecMode = std::string(mode) + "e";
    return fopen(real.c_str(), cloexecMode.c_str());
}
