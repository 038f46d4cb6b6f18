#include "webapi_serve_descriptors.h"

#include "webapi_http_limits.h"

#include <algorithm>
#include <climits>
#include <fcntl.h>
#include <sys/resource.h>
#include <unistd.h>

namespace webapi {

bool raiseDescriptorLimit(std::string& error)
{
    rlimit limit{};
    if (getrlimit(RLIMIT_NOFILE, &limit) != 0)
        return true;
    // The connections, the reserve, and the server's own (a few dozen).
    const rlim_t wanted = kMaxConnections + 2 * kDescriptorReserve;
    if (limit.rlim_cur != RLIM_INFINITY && limit.rlim_cur < wanted) {
        limit.rlim_cur = limit.rlim_max == RLIM_INFINITY ? wanted : std::min(limit.rlim_max, wanted);
        setrlimit(RLIMIT_NOFILE, &limit);
        getrlimit(RLIMIT_NOFILE, &limit);
    }
    if (limit.rlim_cur != RLIM_INFINITY && limit.rlim_cur < kMinDescriptors) {
        error = "the limit of open files (RLIMIT_NOFILE) is " + std::to_string(limit.rlim_cur) +
                "; webapi serve needs at least " + std::to_string(kMinDescriptors);
        return false;
    }
    return true;
}

DescriptorReserve::DescriptorReserve(size_t count) : count_(count)
{
    // The limit is set once, at the start (raiseDescriptorLimit).
    rlimit limit{};
    if (getrlimit(RLIMIT_NOFILE, &limit) == 0 && limit.rlim_cur != RLIM_INFINITY && limit.rlim_cur <= INT_MAX)
        limit_ = static_cast<size_t>(limit.rlim_cur);
    fill();
}

DescriptorReserve::~DescriptorReserve()
{
    for (const int fd : held_)
        close(fd);
}

bool DescriptorReserve::fill()
{
    while (held_.size() < count_) {
        const int fd = open("/dev/null", O_RDONLY | O_CLOEXEC);
        if (fd < 0)
            return false;
        held_.push_back(fd);
    }
    return true;
}

bool DescriptorReserve::lend()
{
    lentHeld_ = false;
    // Descriptors are handed out lowest first: while the highest count_
    // numbers below the limit are not all taken, so many are free. The
    // common case costs two calls.
    if (limit_ > count_ && !held_.empty()) {
        const int probe = fcntl(held_.front(), F_DUPFD_CLOEXEC, static_cast<int>(limit_ - count_));
        if (probe >= 0) {
            close(probe);
            return true;
        }
    }
    // Short of them: the reserve is what the call gets.
    if (!fill())
        return false;
    for (const int fd : held_)
        close(fd);
    held_.clear();
    lentHeld_ = true;
    return true;
}

void DescriptorReserve::takeBack()
{
    if (lentHeld_)
        fill();
    lentHeld_ = false;
}

} // namespace webapi
