// Shared helpers of the lease-log tests: captured messages without their
// line numbers (to compare runs), and the lease-log lock taken from outside
// the module. Single messages are matched with countUnitMessages.
#ifndef ORVA_TESTS_LEASE_LOG_SUPPORT_H
#define ORVA_TESTS_LEASE_LOG_SUPPORT_H

#include "module_test.h"
#include "unit_log.h"

#include "lease/lease_clock.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <atomic>
#include <cctype>
#include <cstdint>
#include <ctime>
#include <string>
#include <vector>

namespace orva_test {

// The lease files as the appliance names them.
constexpr const char* kLog = "/etc/dhcpd/dhcpd-leases.log";
constexpr const char* kLeases = "/etc/dhcpd/dhcpd.conf.leases";
constexpr const char* kStatic = "/etc/dhcpd/dhcpdStatic.ori";
constexpr const char* kTmp = "/etc/dhcpd/dhcpd-leases.log.tmp";
constexpr const char* kLock = "/etc/dhcpd/dhcpd-leases.log.lock";

// An expiry field secondsFromNow seconds from now.
inline std::string at(long long secondsFromNow)
{
    return std::to_string(static_cast<long long>(time(nullptr)) + secondsFromNow);
}

// The module's lease clock held at a time the test sets, for as long as it
// lives; at() then counts from that time.
class FakeLeaseClock {
public:
    explicit FakeLeaseClock(int64_t now)
    {
        set(now);
        previous_ = orva::setLeaseClock([] { return value().load(); });
    }
    ~FakeLeaseClock() { orva::setLeaseClock(previous_); }
    FakeLeaseClock(const FakeLeaseClock&) = delete;
    FakeLeaseClock& operator=(const FakeLeaseClock&) = delete;

    void set(int64_t now) { value() = now; }
    int64_t now() const { return value(); }
    // An expiry field secondsFromNow seconds from the fake now.
    std::string at(int64_t secondsFromNow) const { return std::to_string(now() + secondsFromNow); }

private:
    static std::atomic<int64_t>& value()
    {
        static std::atomic<int64_t> now{0};
        return now;
    }
    orva::LeaseClock previous_ = nullptr;
};

// "<unit>:<line> <text>" as "<unit> <text>", so that runs can be compared.
inline std::string withoutLineNumber(const std::string& message)
{
    const size_t colon = message.find(':');
    size_t end = colon == std::string::npos ? 0 : colon + 1;
    while (end < message.size() && isdigit(static_cast<unsigned char>(message[end])))
        ++end;
    if (colon == std::string::npos || end == colon + 1)
        return message;
    return message.substr(0, colon) + message.substr(end);
}

// Every captured message, priority first, without line numbers.
inline std::vector<std::string> loggedMessages()
{
    std::vector<std::string> out;
    for (const LogLine& l : capturedLog())
        out.push_back(std::to_string(l.priority) + " " + withoutLineNumber(l.message));
    return out;
}

// The lease-log lock as the platform's writer takes it (flock on the lock file).
class OutsideLeaseLogLock {
public:
    explicit OutsideLeaseLogLock(const TestRoot& root)
    {
        fd_ = open(root.path(kLock).c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
        if (fd_ < 0 || flock(fd_, LOCK_EX) != 0)
            ADD_FAILURE() << "cannot lock the lease log";
    }
    ~OutsideLeaseLogLock() { release(); }
    void release()
    {
        if (fd_ >= 0)
            close(fd_);
        fd_ = -1;
    }

private:
    int fd_ = -1;
};

} // namespace orva_test

#endif
