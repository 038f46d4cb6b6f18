// Reading lease-log records and their remaining time, for callers that read
// many records at once: reservations come from one index and the current
// time is read once.
#ifndef ORVA_LEASE_LEASE_READING_H
#define ORVA_LEASE_LEASE_READING_H

#include <cstdint>
#include <ctime>
#include <string_view>

namespace orva {

struct ReservationIndex;

// Capacities of the buffers that readClientList fills, NUL included.
constexpr size_t kLeaseClientCap = 1024;
constexpr size_t kLeaseAddressCap = 46;
constexpr size_t kLeaseHostNameCap = 1024;
constexpr size_t kLeaseIfNameCap = 16;
constexpr size_t kExpireTextCap = 1024;

// Why no remaining time was worked out.
enum class RemainingTimeFailure { None, ReservationCheck, Clock };

// The fields of one lease-log line (as a C string sees it), as readClientList
// delivers them; expiryField receives field 1. False for a line of fewer than
// four fields, the buffers then untouched.
bool readLeaseFields(std::string_view line, char* client, char* address, char* hostName, char* ifName,
                     std::string_view* expiryField);

// getExpireTime with the reservations of the index and now as the current
// time ((time_t)-1 when it could not be read). Logs nothing: a failure is
// told through failure, for logRemainingTimeFailure.
int remainingTimeText(char* expireText, time_t expire, const char* client, const char* address,
                      ReservationIndex& reservations, time_t now, RemainingTimeFailure* failure);

// The message that getExpireTime logs for the failure.
void logRemainingTimeFailure(RemainingTimeFailure failure);

// readClientList with the reservations of the index and now as the current
// time; logs as readClientList does.
int readLeaseRecord(char* client, char* address, char* hostName, char* expireText, char* ifName,
                    std::string_view line, ReservationIndex& reservations, time_t now);

} // namespace orva

#endif
