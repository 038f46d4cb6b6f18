#include "named_lock.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cstdlib>
#include <mutex>
#include <string>

namespace orva_test {

namespace {

std::mutex gMutex;
int gFd = -1;
int gShared = 0;
int gExclusive = 0;

int lockFile()
{
    if (gFd < 0) {
        const char* tmp = getenv("TMPDIR");
        const std::string dir = tmp != nullptr && *tmp != '\0' ? tmp : "/tmp";
        gFd = open((dir + "/orva-named-process.lock").c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0666);
    }
    return gFd;
}

// The lock this process needs now, given what it holds.
void settle()
{
    const int fd = lockFile();
    if (fd < 0)
        return;
    if (gExclusive > 0)
        flock(fd, LOCK_EX);
    else if (gShared > 0)
        flock(fd, LOCK_SH);
    else
        flock(fd, LOCK_UN);
}

} // namespace

void holdNamedLockShared()
{
    const std::lock_guard<std::mutex> guard(gMutex);
    if (gShared++ == 0 && gExclusive == 0)
        settle();
}

void releaseNamedLockShared()
{
    const std::lock_guard<std::mutex> guard(gMutex);
    if (--gShared == 0 && gExclusive == 0)
        settle();
}

void holdNamedLockExclusive()
{
    const std::lock_guard<std::mutex> guard(gMutex);
    if (gExclusive++ == 0) {
        // A shared hold is let go first: two processes that each hold it
        // shared and both ask to convert would otherwise wait on each other.
        if (gShared > 0 && gFd >= 0)
            flock(gFd, LOCK_UN);
        settle();
    }
}

void releaseNamedLockExclusive()
{
    const std::lock_guard<std::mutex> guard(gMutex);
    if (--gExclusive == 0)
        settle();
}

} // namespace orva_test
