#include "config_lock.h"

#include "conf_change.h"
#include "dhcp_server_conf.h"
#include "subnet_files.h"
#include "util/file_io.h"
#include "util/log.h"

#include <algorithm>
#include <cerrno>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

static constexpr const char* kLogUnit = "orvadhcp";

namespace orva {

namespace {

constexpr const char* kLockFile = DHCPD_CONF_DIR "/.dhcpd-config.lock";
// A writer holds the lock for its files and up to two restarts; the network
// script gives up on its own after a minute each.
constexpr int kWaitMillis = 180000;
// A held lock is tried again after 1, 2, 4 ... ms, then every 20 ms, so that
// a short write ahead costs little more than itself.
constexpr int kFirstRetryMillis = 1;
constexpr int kLongestRetryMillis = 20;

void sleepMillis(int millis)
{
    timespec ts{millis / 1000, static_cast<long>(millis % 1000) * 1000000L};
    while (nanosleep(&ts, &ts) != 0 && errno == EINTR) {
    }
}

// The folder is there: making it (the platform's mkdir -p, a program run)
// costs a few milliseconds a call, more from a large host process.
bool confDirExists()
{
    const std::string dir = resolvePath(DHCPD_CONF_DIR);
    struct stat st;
    return !dir.empty() && stat(dir.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

} // namespace

ConfigLock::ConfigLock()
{
    if (!confDirExists() && !ensureConfDir()) {
        LOG_ERROR("Failed to mkdir [%s]", DHCPD_CONF_DIR);
        return;
    }
    const std::string path = resolvePath(kLockFile);
    const int fd = path.empty() ? -1 : open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd < 0) {
        LOG_ERROR("Failed to open %s", kLockFile);
        return;
    }
    int waited = 0;
    for (int pause = kFirstRetryMillis; flock(fd, LOCK_EX | LOCK_NB) != 0;
         pause = std::min(pause * 2, kLongestRetryMillis)) {
        if ((errno != EWOULDBLOCK && errno != EINTR) || waited >= kWaitMillis) {
            LOG_ERROR("Failed to lock %s", kLockFile);
            close(fd);
            return;
        }
        sleepMillis(pause);
        waited += pause;
    }
    fd_ = fd;
    recoverInterruptedChange();
}

ConfigLock::~ConfigLock()
{
    if (fd_ >= 0)
        close(fd_);
}

ErrorReply configLockFailure()
{
    return operationFailed("cannot lock the DHCP server configuration");
}

} // namespace orva
