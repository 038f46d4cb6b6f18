// Reading lease-log records and their remaining time, for callers that read
// many records at once: reservations come from one index and the current
// time is read once.
#ifndef ORVA_LEASE_LEASE_READING_H
#define ORVA_LEASE_LEASE_READING_H

#include <cstdint>
#include <cstddef>

namespace orva {

// Capacities of the buffers that readClientList fills, NUL included.
constexpr size_t kLeaseClientCap = 1024;
constexpr size_t kLeaseAddressCap = 46;
constexpr size_t kLeaseHostNameCap = 1024;
constexpr size_t kLeaseIfNameCap = 16;
constexpr size_t kExpireTextCap = 1024;

// Why no remaining time was worked out.
enum class RemainingTimeFailure { None, ReservationCheck, Clock };

// The remaining-time text as getExpireTime writes it, for a lease whose
// reservation check gave reserved (findReservation's answer) and now as the
// current time (-1 when it could not be read). Logs nothing: a failure is
// told through failure, for logRemainingTimeFailure.
int timeLeftOfReserved(char* expireText, int64_t expire, int reserved, int64_t now, RemainingTimeFailure* failure);

// The message that getExpireTime logs for the failure.
void logRemainingTimeFailure(RemainingTimeFailure failure);

} // namespace orva

#endif
