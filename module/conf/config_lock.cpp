/*
 * Opens a lock file in the configuration directory and polls for an exclusive flock on it; closing
 * the descriptor in the destructor gives the lock up. A failed step is logged and leaves fd_ at
 * -1, so a caller has to check held() before it writes and reply with configLockFailure()
 * otherwise.
 */
#include "config_lock.h"

#include "conf_change.h"
#include "dhcp_server_conf.h"
#include "subnet_files.h"
#include "util/file_io.h"
#include "util/log.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/file.h>
#include <time.h>
#include <unistd.h>

static constexpr const char* kLogUnit = "orvadhcp";

namespace orva {

namespace {

constexpr const char* kLockFile = DHCPD_CONF_DIR "/.dhcpd-config.lock";
// A writer holds the lock for its files and up to two restarts; the network
// script gives up on its own after a minute each.
constexpr int kWaitMillis = 180000;
constexpr int kPollMillis = 20;

void sleepMillis(int millis)
{
    timespec ts{millis / 1000, static_cast<long>(millis % 1000) * 1000000L};
    while (nanosleep(&ts, &ts) != 0 && errno == EINTR) {
    }
}

} // namespace

ConfigLock::ConfigLock()
{
    if (!ensureConfDir()) {
        LOG_ERROR("Failed to mkdir [%s]", DHCPD_CONF_DIR);
        return;
    }
    const std::string path = resolvePath(kLockFile);
    // Without O_CLOEXEC a program started under the lock would inherit the descriptor and keep the
    // flock after the destructor closed this copy.
    const int fd = path.empty() ? -1 : open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd < 0) {
        LOG_ERROR("Failed to open %s", kLockFile);
        return;
    }
    // A blocking flock has no time limit, hence the polling: 180000 ms in steps of 20 ms is about
    // 9000 tries.
    for (int waited = 0; flock(fd, LOCK_EX | LOCK_NB) != 0; waited += kPollMillis) {
        if ((errno != EWOULDBLOCK && errno != EINTR) || waited >= kWaitMillis) {
            LOG_ERROR("Failed to lock %s", kLockFile);
            close(fd);
            return;
        }
        sleepMillis(kPollMillis);
    }
    fd_ = fd;
    // Recovery has to come after the lock is taken, or it could disturb the files of a writer
    // still at work.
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
