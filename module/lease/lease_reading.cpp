// The remaining time of a lease and the fields of one lease-log line.
#include "lease_log.h"
#include "lease_reading.h"

#include "conf/static_hosts.h"
#include "lease_clock.h"
#include "lease_line.h"
#include "lease_text.h"
#include "util/log.h"

#include <cstring>
#include <new>

static constexpr const char* kLogUnit = "orvadhcp";

namespace {

// "expired", or the whole days, hours and minutes left ("%llu,%llu,%llu",
// written by hand: it is worked out for every record of the log).
void writeTimeLeft(char* expireText, int64_t expire, int64_t now)
{
    // Compared before subtracting: an expiry far in the past would overflow.
    if (expire <= now) {
        memcpy(expireText, "expired", sizeof("expired"));
        return;
    }
    const uint64_t left = static_cast<uint64_t>(expire) - static_cast<uint64_t>(now);
    char* out = orva::writeDigits(expireText, left / 86400);
    *out++ = ',';
    out = orva::writeDigits(out, (left % 86400) / 3600);
    *out++ = ',';
    out = orva::writeDigits(out, (left % 86400 % 3600) / 60);
    *out = '\0';
}

void copyField(char* dst, std::string_view field)
{
    memcpy(dst, field.data(), field.size());
    dst[field.size()] = '\0';
}

} // namespace

namespace orva {

// A reserved lease is unlimited whatever its expiry.
int timeLeftOfReserved(char* expireText, int64_t expire, int reserved, int64_t now, RemainingTimeFailure* failure)
{
    *failure = RemainingTimeFailure::None;
    if (reserved < 0) {
        *failure = RemainingTimeFailure::ReservationCheck;
        return reserved;
    }
    if (reserved > 0) {
        memcpy(expireText, "unlimited", sizeof("unlimited"));
        return 0;
    }
    if (now == -1) {
        *failure = RemainingTimeFailure::Clock;
        return -1;
    }
    writeTimeLeft(expireText, expire, now);
    return 0;
}

void logRemainingTimeFailure(RemainingTimeFailure failure)
{
    if (failure == RemainingTimeFailure::ReservationCheck)
        LOG_ERROR("check reserved list fail");
    else if (failure == RemainingTimeFailure::Clock)
        LOG_ERROR("get current time fail");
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
    // The clock is read only for a lease that is not reserved.
    const int reserved = checkReservedList(szIP, szMac);
    const int64_t now = reserved == 0 ? orva::leaseNow() : 0;
    orva::RemainingTimeFailure failure;
    const int result = orva::timeLeftOfReserved(szExpireTime, static_cast<int64_t>(expire), reserved, now, &failure);
    orva::logRemainingTimeFailure(failure);
    return result;
}

int readClientList(char* client, char* address, char* hostName, char* expireText, char* ifName, const char* line)
{
    if (client == nullptr || address == nullptr || hostName == nullptr || expireText == nullptr ||
        ifName == nullptr || line == nullptr)
        return -1;
    try {
        const std::string_view text(line);
        orva::LeaseLine record;
        orva::readLeaseLine(text, 0, text.size(), record);
        if (!record.readable)
            return -1;
        copyField(client, orva::clientOf(text, record));
        copyField(address, orva::addressOf(text, record));
        copyField(hostName, orva::hostOf(text, record));
        memcpy(ifName, record.ifName, sizeof(record.ifName));
        return getExpireTime(expireText, static_cast<time_t>(record.expiry), client, address);
    } catch (const std::bad_alloc&) {
        LOG_ERROR("Failed to alloc memory.");
        return -1;
    }
}
