// The clock that lease expiries are compared with. Expiries and the current
// time are 64-bit seconds wherever the module handles them, so that nothing
// changes when 32-bit time runs out in January 2038. Tests set a clock of
// their own to work at any date.
#ifndef ORVA_LEASE_LEASE_CLOCK_H
#define ORVA_LEASE_LEASE_CLOCK_H

#include <cstdint>

namespace orva {

// Seconds since the epoch; -1 when the clock cannot be read.
using LeaseClock = int64_t (*)();

// The current time by the clock in use.
int64_t leaseNow();

// Puts clock in use (nullptr: the system clock again); yields the one before.
LeaseClock setLeaseClock(LeaseClock clock);

// a + b, held at the limits of 64 bits instead of overflowing.
int64_t addSeconds(int64_t a, int64_t b);

} // namespace orva

#endif
