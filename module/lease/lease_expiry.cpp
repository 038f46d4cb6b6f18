// Drops from the lease log the records of leases that ended an hour or more
// ago, unless the lease is reserved.
#include "lease_log.h"

#include "conf/dhcp_server_conf.h"
#include "lease_log_lock.h"
#include "lease_reading.h"
#include "lease_text.h"
#include "line_removal.h"
#include "olibc.h"
#include "reservation_index.h"
#include "util/file_io.h"
#include "util/log.h"

#include <cstring>
#include <exception>
#include <new>
#include <vector>

static constexpr const char* kLogUnit = "orvadhcp_remove_expired_lease";

namespace {

// A lease counts as over only an hour after its expiry.
constexpr time_t kGraceSeconds = 3600;
constexpr int kQuotedLineChars = 1023;

struct UnworkedLine {
    size_t line;
    orva::RemainingTimeFailure failure;
};

// The pass works on a snapshot of the log taken under the lock, and
// rewrites the log once with every record that goes: the records stay in
// their order and bytes, and a removal that would find nothing left (a
// record held by an earlier removed line) fails the pass there, the
// removals before it done.
int removeExpiredLeases(orva::ReservationIndex& reservations, std::string& log)
{
    std::vector<std::string_view> lines;
    orva::splitLines(log, lines);

    const time_t now = time(nullptr);
    std::vector<UnworkedLine> unworked;
    std::vector<std::string_view> expired; // the stripped lines, in order
    std::vector<size_t> expiredLine;
    char client[orva::kLeaseClientCap];
    char address[orva::kLeaseAddressCap];
    char hostName[orva::kLeaseHostNameCap];
    char ifName[orva::kLeaseIfNameCap];
    char timeLeft[orva::kExpireTextCap];
    for (size_t i = 0; i < lines.size(); ++i) {
        const std::string_view line = orva::cText(lines[i]);
        std::string_view expiryField;
        if (!orva::readLeaseFields(line, client, address, hostName, ifName, &expiryField))
            continue;
        const time_t expire = static_cast<time_t>(orva::parseExpiryNumber(expiryField)) + kGraceSeconds;
        orva::RemainingTimeFailure failure;
        if (orva::remainingTimeText(timeLeft, expire, client, address, reservations, now, &failure) != 0) {
            // The record stays: its time was not worked out.
            unworked.push_back({i, failure});
            continue;
        }
        if (strcmp(timeLeft, "expired") == 0) {
            expired.push_back(orva::trimSpace(line));
            expiredLine.push_back(i);
        }
    }

    const orva::LineRemovalPlan plan = orva::planLineRemovals(lines, expired);
    std::string keptLog;
    size_t failed = plan.failedPattern;
    if (plan.removedCount > 0) {
        std::string kept;
        kept.reserve(log.size());
        for (size_t j = 0; j < lines.size(); ++j) {
            if (!plan.removed[j])
                kept.append(lines[j].data(), lines[j].size());
        }
        // Not one removal took place.
        if (!orva::replaceFile(DHCPD_LEASE_LOG, kept))
            failed = 0;
        else
            keptLog = std::move(kept);
    }

    // The messages of the records up to where the pass stopped, in order.
    const size_t scanned = failed < expired.size() ? expiredLine[failed] + 1 : lines.size();
    for (const UnworkedLine& u : unworked) {
        if (u.line >= scanned)
            break;
        orva::logRemainingTimeFailure(u.failure);
        LOG_ERROR("Calculating expired time failed.");
    }
    if (failed < expired.size()) {
        const std::string_view shown = orva::firstBytes(expired[failed], kQuotedLineChars);
        LOG_ERROR("Remove expired lease failed %.*s %s(%d)", static_cast<int>(shown.size()), shown.data(),
                  "ORVADHCPRemoveExpiredLease", __LINE__);
        return -1;
    }
    // The views into the old text are no longer needed.
    if (plan.removedCount > 0)
        log = std::move(keptLog);
    return 0;
}

int removeExpiredLeasesFromFile(orva::ReservationIndex& reservations, std::string* given)
{
    if (given != nullptr)
        return removeExpiredLeases(reservations, *given);
    std::string log;
    if (!orva::loadFile(DHCPD_LEASE_LOG, log)) {
        LOG_ERROR("Can not open DHCP lease file");
        LOG_ERROR("Generating temporary lease file failed");
        return -1;
    }
    return removeExpiredLeases(reservations, log);
}

} // namespace

namespace orva {

int removeExpiredLeasesHoldingLock(ReservationIndex& reservations, std::string* log)
{
    int result;
    try {
        result = removeExpiredLeasesFromFile(reservations, log);
    } catch (const std::exception&) {
        // Memory ran short: nothing has been written.
        LOG_ERROR("Failed to alloc memory.");
        LOG_ERROR("Read client list failed.");
        result = -1;
    }
    // A copy left behind by an older version or a crash goes too.
    if (OLIBCFileExist(DHCPD_LEASE_LOG_TMP) == 1)
        OLIBCSysUnlink(DHCPD_LEASE_LOG_TMP);
    return result;
}

} // namespace orva

int ORVADHCPRemoveExpiredLease(void)
{
    const orva::LeaseLogLock lock;
    if (!lock.held()) {
        LOG_ERROR("Failed to lock %s", DHCPD_LEASE_LOG_LOCK);
        return -1;
    }
    orva::ReservationIndex reservations;
    return orva::removeExpiredLeasesHoldingLock(reservations);
}
