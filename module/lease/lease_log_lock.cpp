/*
 * The lock is taken in the constructor and given up in the destructor; the descriptor is the whole
 * state, and -1 stands for a path, open or lock that failed, so a holder must ask held() before
 * touching the log.
 */
#include "lease_log_lock.h"

#include "conf/dhcp_server_conf.h"
#include "util/file_io.h"

#include <cerrno>
#include <exception>
#include <fcntl.h>
#include <sys/file.h>
#include <syslog.h>
#include <unistd.h>

namespace orva {

namespace {

int lockLeaseLog()
{
    std::string path;
    try {
        path = resolvePath(DHCPD_LEASE_LOG_LOCK);
    } catch (const std::exception&) {
        return -1;
    }
    if (path.empty())
        return -1;
    const int fd = openNoFollow(path, O_RDWR | O_CREAT);
    if (fd < 0)
        return -1;
    int rc;
    // A signal can interrupt the wait for another holder; only that failure is tried again.
    do {
        rc = flock(fd, LOCK_EX);
    } while (rc != 0 && errno == EINTR);
    if (rc != 0) {
        close(fd);
        return -1;
    }
    return fd;
}

} // namespace

LeaseLogLock::LeaseLogLock(const char* logUnit) : fd_(lockLeaseLog())
{
    if (fd_ < 0)
        syslog(LOG_ERR, "%s:%d Failed to lock %s", logUnit, __LINE__, DHCPD_LEASE_LOG_LOCK);
}

LeaseLogLock::~LeaseLogLock()
{
    // Closing the only descriptor of this open file releases the lock.
    if (fd_ >= 0)
        close(fd_);
}

} // namespace orva
