// The remaining time of a lease and the fields of one lease-log line.
#include "lease_log.h"
#include "lease_reading.h"

#include "conf/static_hosts.h"
#include "lease_text.h"
#include "olibc.h"
#include "reservation_index.h"
#include "util/log.h"

#include <cstdio>
#include <cstring>
#include <new>

static constexpr const char* kLogUnit = "orvadhcp";

namespace {

void copyField(char* dst, size_t cap, std::string_view field)
{
    const size_t n = field.size() < cap - 1 ? field.size() : cap - 1;
    if (n > 0)
        memcpy(dst, field.data(), n);
    dst[n] = '\0';
}

// Decimal digits of value at out; yields the end.
char* writeDecimal(char* out, unsigned long long value)
{
    char digits[20];
    size_t n = 0;
    do {
        digits[n++] = static_cast<char>('0' + value % 10);
        value /= 10;
    } while (value != 0);
    while (n > 0)
        *out++ = digits[--n];
    return out;
}

// "expired", or the whole days, hours and minutes left ("%llu,%llu,%llu",
// written by hand: it is worked out for every record of the log).
void writeTimeLeft(char* expireText, time_t expire, time_t now)
{
    const long long remaining = static_cast<long long>(expire) - static_cast<long long>(now);
    if (remaining <= 0) {
        memcpy(expireText, "expired", sizeof("expired"));
        return;
    }
    const unsigned long long left = static_cast<unsigned long long>(remaining);
    char* out = writeDecimal(expireText, left / 86400);
    *out++ = ',';
    out = writeDecimal(out, (left % 86400) / 3600);
    *out++ = ',';
    out = writeDecimal(out, (left % 86400 % 3600) / 60);
    *out = '\0';
}

// Checks the reservation first: a reserved lease is unlimited whatever its
// expiry, and the clock is not read for it.
template <typename CheckReserved, typename ReadClock>
int timeLeftText(char* expireText, time_t expire, CheckReserved checkReserved, ReadClock readClock,
                 orva::RemainingTimeFailure* failure)
{
    *failure = orva::RemainingTimeFailure::None;
    const int reserved = checkReserved();
    if (reserved < 0) {
        *failure = orva::RemainingTimeFailure::ReservationCheck;
        return reserved;
    }
    if (reserved > 0) {
        memcpy(expireText, "unlimited", sizeof("unlimited"));
        return 0;
    }
    const time_t now = readClock();
    if (now == static_cast<time_t>(-1)) {
        *failure = orva::RemainingTimeFailure::Clock;
        return -1;
    }
    writeTimeLeft(expireText, expire, now);
    return 0;
}

} // namespace

namespace orva {

bool readLeaseFields(std::string_view line, char* client, char* address, char* hostName, char* ifName,
                     std::string_view* expiryField)
{
    LeaseFields fields;
    splitAtSpaces(cText(line), fields);
    if (fields.count < 4)
        return false;
    copyField(client, kLeaseClientCap, fields.field[1]);
    copyField(address, kLeaseAddressCap, fields.field[2]);
    const bool shortForm = fields.count == 4;
    copyField(hostName, kLeaseHostNameCap, shortForm ? std::string_view() : fields.field[3]);
    // Cut first, then stripped: that also takes off the line's "\n".
    copyField(ifName, kLeaseIfNameCap, shortForm ? fields.field[3] : fields.field[4]);
    OLIBCStrTrimSpace(ifName, 0);
    *expiryField = fields.field[0];
    return true;
}

int remainingTimeText(char* expireText, time_t expire, const char* client, const char* address,
                      ReservationIndex& reservations, time_t now, RemainingTimeFailure* failure)
{
    return timeLeftText(
        expireText, expire, [&] { return findReservation(reservations, address, client); }, [&] { return now; },
        failure);
}

void logRemainingTimeFailure(RemainingTimeFailure failure)
{
    if (failure == RemainingTimeFailure::ReservationCheck)
        LOG_ERROR("check reserved list fail");
    else if (failure == RemainingTimeFailure::Clock)
        LOG_ERROR("get current time fail");
}

int readLeaseRecord(char* client, char* address, char* hostName, char* expireText, char* ifName,
                    std::string_view line, ReservationIndex& reservations, time_t now)
{
    std::string_view expiryField;
    if (!readLeaseFields(line, client, address, hostName, ifName, &expiryField))
        return -1;
    RemainingTimeFailure failure;
    const int result =
        remainingTimeText(expireText, parseExpiryNumber(expiryField), client, address, reservations, now, &failure);
    logRemainingTimeFailure(failure);
    return result;
}

} // namespace orva

int getExpireTime(char* szExpireTime, time_t expire, const char* szMac, const char* szIP)
{
    if (szExpireTime == nullptr) {
        LOG_ERROR("szExpireTime is null");
        return -1;
    }
    if (szMac == nullptr) {
        LOG_ERROR("szMac is null");
        return -1;
    }
    if (szIP == nullptr) {
        LOG_ERROR("szIP is null");
        return -1;
    }
    orva::RemainingTimeFailure failure;
    const int result = timeLeftText(
        szExpireTime, expire, [&] { return checkReservedList(szIP, szMac); }, [] { return time(nullptr); }, &failure);
    orva::logRemainingTimeFailure(failure);
    return result;
}

int readClientList(char* client, char* address, char* hostName, char* expireText, char* ifName, const char* line)
{
    if (client == nullptr || address == nullptr || hostName == nullptr || expireText == nullptr ||
        ifName == nullptr || line == nullptr)
        return -1;
    try {
        std::string_view expiryField;
        if (!orva::readLeaseFields(line, client, address, hostName, ifName, &expiryField))
            return -1;
        return getExpireTime(expireText, orva::parseExpiryNumber(expiryField), client, address);
    } catch (const std::bad_alloc&) {
        LOG_ERROR("Failed to alloc memory.");
        return -1;
    }
}
