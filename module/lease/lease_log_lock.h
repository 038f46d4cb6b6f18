// The exclusive lock that every writer of the lease log holds: the module's
// update and expiry pass, and the platform's lease-log writer (flock(1) on
// the same file). It is an flock on /etc/dhcpd/dhcpd-leases.log.lock, so it
// is released by the kernel when its holder dies.
#ifndef ORVA_LEASE_LEASE_LOG_LOCK_H
#define ORVA_LEASE_LEASE_LOG_LOCK_H

namespace orva {

// Waits for the lock and holds it until destroyed. Each holder opens the lock
// file on its own, so two holders in one process exclude each other too: a
// function that already holds it must not take it again.
class LeaseLogLock {
public:
    // A lock that cannot be taken is logged under the caller's log unit.
    explicit LeaseLogLock(const char* logUnit);
    ~LeaseLogLock();
    LeaseLogLock(const LeaseLogLock&) = delete;
    LeaseLogLock& operator=(const LeaseLogLock&) = delete;

    // False when the lock file could not be opened or locked.
    bool held() const { return fd_ >= 0; }

private:
    int fd_ = -1;
};

} // namespace orva

#endif
