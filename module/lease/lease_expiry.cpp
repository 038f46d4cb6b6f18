// Drops from the lease log the records of leases that ended an hour or more
// ago, unless the lease is reserved.
#include "lease_expiry.h"
#include "lease_log.h"

#include "conf/dhcp_server_conf.h"
#include "lease_clock.h"
#include "lease_log_lock.h"
#include "lease_text.h"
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

constexpr int kQuotedLineChars = 1023;

// Whether the reservation check of the record can be made: the static-host
// file was read, and the address is one the check takes (else it fails).
bool reservationCheckable(std::string_view text, const orva::LeaseLine& record,
                          const orva::ReservationIndex& reservations)
{
    if (!reservations.built || !reservations.readable)
        return false;
    char address[orva::kLeaseAddressCap];
    const std::string_view a = orva::addressOf(text, record);
    memcpy(address, a.data(), a.size());
    address[a.size()] = '\0';
    return BlOLIBIsIpAddr(address) == 1 || BlOLIBIsv6IpAddrValid(address) == 1;
}

int removeExpiredLeasesFromFile(orva::ReservationIndex& reservations)
{
    orva::LeaseTable table;
    if (!orva::loadFile(DHCPD_LEASE_LOG, table.text)) {
        LOG_ERROR("Can not open DHCP lease file");
        LOG_ERROR("Generating temporary lease file failed");
        return -1;
    }
    orva::readLeaseTable(table);
    const orva::ExpiryPlan plan = orva::planExpiry(table, reservations, orva::leaseNow());
    bool written = true;
    if (plan.removals.removedCount > 0)
        written = orva::replaceFile(DHCPD_LEASE_LOG, orva::keptText(table, plan));
    return orva::reportExpiry(plan, written);
}

} // namespace

namespace orva {

// The pass works on a snapshot of the log taken under the lock, and
// rewrites the log once with every record that goes: the records stay in
// their order and bytes, and a removal that would find nothing left (a
// record held by an earlier removed line) fails the pass there, the
// removals before it done.
ExpiryPlan planExpiry(LeaseTable& table, ReservationIndex& reservations, int64_t now)
{
    ExpiryPlan plan;
    std::vector<std::string_view> lines(table.records.size());
    std::vector<std::string_view> expired; // the stripped lines, in order
    for (size_t i = 0; i < table.records.size(); ++i) {
        LeaseLine& record = table.records[i];
        lines[i] = lineOf(table.text, record);
        if (!record.readable)
            continue;
        // As recordTimeLeft decides, without writing the time left out: a
        // reserved lease never ends; the clock is asked only for one that
        // is not. A record within its time stays either way, so its
        // reservation is left to whoever asks (the check is most of the
        // pass); only whether the check could be made is decided here.
        const bool pastGrace = now == -1 || addSeconds(record.expiry, kExpiryGraceSeconds) <= now;
        if (!pastGrace && reservationCheckable(table.text, record, reservations))
            continue;
        const int reserved = reservationOf(table.text, record, reservations);
        if (reserved < 0 || (reserved == 0 && now == -1)) {
            // The record stays: its time was not worked out.
            plan.unworked.push_back(
                {i, reserved < 0 ? RemainingTimeFailure::ReservationCheck : RemainingTimeFailure::Clock});
            continue;
        }
        if (reserved == 0 && addSeconds(record.expiry, kExpiryGraceSeconds) <= now) {
            expired.push_back(trimSpace(cText(lines[i])));
            plan.expiredLine.push_back(i);
        }
    }
    // Nothing to remove (the common case: dnsmasq renewed or added leases)
    // needs no plan: it is a tenth of a refresh at 100,000 records.
    if (expired.empty())
        plan.removals.removed.assign(lines.size(), false);
    else
        plan.removals = planLineRemovals(lines, expired);
    plan.lineCount = lines.size();
    // The removals that a message may quote: where they stopped, and the
    // first, for a log that could not be written.
    if (!expired.empty())
        plan.firstExpired = firstBytes(expired[0], kQuotedLineChars);
    if (plan.removals.failedPattern < expired.size())
        plan.failedExpired = firstBytes(expired[plan.removals.failedPattern], kQuotedLineChars);
    return plan;
}

std::string keptText(const LeaseTable& table, const ExpiryPlan& plan)
{
    std::string kept;
    kept.reserve(table.text.size());
    for (size_t j = 0; j < table.records.size(); ++j) {
        if (!plan.removals.removed[j]) {
            const std::string_view line = lineOf(table.text, table.records[j]);
            kept.append(line.data(), line.size());
        }
    }
    return kept;
}

int reportExpiry(const ExpiryPlan& plan, bool written)
{
    // Not one removal took place when the log could not be written.
    const size_t failed = written ? plan.removals.failedPattern : 0;
    // The messages of the records up to where the pass stopped, in order.
    const size_t scanned = failed < plan.expiredLine.size() ? plan.expiredLine[failed] + 1 : plan.lineCount;
    for (const UnworkedLine& u : plan.unworked) {
        if (u.line >= scanned)
            break;
        logRemainingTimeFailure(u.failure);
        LOG_ERROR("Calculating expired time failed.");
    }
    if (failed < plan.expiredLine.size()) {
        const std::string& shown = written ? plan.failedExpired : plan.firstExpired;
        LOG_ERROR("Remove expired lease failed %.*s %s(%d)", static_cast<int>(shown.size()), shown.data(),
                  "ORVADHCPRemoveExpiredLease", __LINE__);
        return -1;
    }
    return 0;
}

void removeLeftoverCopy()
{
    // A copy left behind by an older version or a crash goes.
    if (OLIBCFileExist(DHCPD_LEASE_LOG_TMP) == 1)
        OLIBCSysUnlink(DHCPD_LEASE_LOG_TMP);
}

} // namespace orva

int ORVADHCPRemoveExpiredLease(void)
{
    const orva::LeaseLogLock lock(kLogUnit);
    if (!lock.held())
        return -1;
    int result;
    try {
        orva::ReservationIndex reservations;
        result = removeExpiredLeasesFromFile(reservations);
    } catch (const std::exception&) {
        // Memory ran short: nothing has been written.
        LOG_ERROR("Failed to alloc memory.");
        LOG_ERROR("Read client list failed.");
        result = -1;
    }
    orva::removeLeftoverCopy();
    return result;
}
