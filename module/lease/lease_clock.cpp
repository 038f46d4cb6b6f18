/*
 * Keeps the clock in use as one atomic function pointer for the whole process, so reading the time
 * and swapping the clock need no lock.
 */
#include "lease_clock.h"

#include <atomic>
#include <ctime>
#include <limits>

namespace orva {

namespace {

int64_t systemClock()
{
    const time_t now = time(nullptr);
    return now == static_cast<time_t>(-1) ? -1 : static_cast<int64_t>(now);
}

std::atomic<LeaseClock> currentClock{systemClock};

} // namespace

int64_t leaseNow()
{
    return currentClock.load()();
}

LeaseClock setLeaseClock(LeaseClock clock)
{
    return currentClock.exchange(clock != nullptr ? clock : systemClock);
}

int64_t addSeconds(int64_t a, int64_t b)
{
    int64_t sum;
    if (!__builtin_add_overflow(a, b, &sum))
        return sum;
    // A sum overflows only when both operands have the same sign, so the sign of b picks the
    // limit.
    return b > 0 ? std::numeric_limits<int64_t>::max() : std::numeric_limits<int64_t>::min();
}

} // namespace orva
