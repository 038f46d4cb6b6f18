#include "lease_log_lock.h"

#include "conf/dhcp_server_conf.h"
#include "util/file_io.h"

#include <cerrno>
#include <exception>
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

namespace orva {

LeaseLogLock::LeaseLogLock()
{
    std::string path;
    try {
        path = resolvePath(DHCPD_LEASE_LOG_LOCK);
    } catch (const std::exception&) {
        return;
    }
    if (path.empty())
        return;
    const int fd = openNoFollow(path, O_RDWR | O_CREAT);
    if (fd < 0)
        return;
    int rc;
    do {
        rc = flock(fd, LOCK_EX);
    } while (rc != 0 && errno == EINTR);
    if (rc != 0) {
        close(fd);
        return;
    }
    fd_ = fd;
}

LeaseLogLock::~LeaseLogLock()
{
    // Closing the only descriptor of this open file releases the lock.
    if (fd_ >= 0)
        close(fd_);
}

} // namespace orva
