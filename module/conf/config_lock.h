// The one configuration lock: every call that writes configuration holds an
// exclusive lock on /etc/dhcpd/.dhcpd-config.lock for its whole run, across
// processes and across the threads of one process (each hold opens the file
// anew, and flock locks belong to the open file).
#ifndef ORVA_CONF_CONFIG_LOCK_H
#define ORVA_CONF_CONFIG_LOCK_H

#include "util/error_reply.h"

#include <optional>

namespace orva {

class ConfigLock {
public:
    // Waits for the lock (bounded), then completes or clears what a killed
    // writer left (recoverInterruptedChange).
    ConfigLock();
    ~ConfigLock();
    ConfigLock(const ConfigLock&) = delete;
    ConfigLock& operator=(const ConfigLock&) = delete;

    bool held() const { return fd_ >= 0; }

private:
    int fd_ = -1;
};

// The reply of a call that could not take the lock.
ErrorReply configLockFailure();

} // namespace orva

#endif
