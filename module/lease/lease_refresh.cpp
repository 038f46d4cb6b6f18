#include "lease_refresh.h"

#include "conf/dhcp_server_conf.h"
#include "file_stamp.h"
#include "kept_refresh.h"
#include "lease_clock.h"
#include "lease_expiry.h"
#include "lease_log.h"
#include "lease_log_lock.h"
#include "lease_state.h"
#include "lease_text.h"
#include "olibc.h"
#include "reservation_index.h"
#include "util/file_io.h"

#include <limits>
#include <new>
#include <string>

namespace orva {

namespace {

// The static-host file's hash as the reservation index would read it: a
// missing file is created empty by the first check.
bool hostsHash(uint64_t* hash)
{
    if (OLIBCFileExist(DHCPD_STATIC_FILE) != 1) {
        *hash = contentHash("");
        return true;
    }
    std::string hosts;
    if (!loadFile(DHCPD_STATIC_FILE, hosts))
        return false;
    *hash = contentHash(hosts);
    return true;
}

// Whether the state holds for these files at now.
bool refreshIsNoOp(const LeaseRefreshState& state, uint64_t leasesHash, std::string_view log, int64_t now)
{
    if (now == -1 || now >= state.nextLimit || state.leasesHash != leasesHash || state.logHash != contentHash(log))
        return false;
    uint64_t hosts = 0;
    return !state.hostsUsed || (hostsHash(&hosts) && hosts == state.hostsHash);
}

// The earliest time at which a record that stays and is not reserved
// reaches the end of its grace hour.
int64_t nextLimit(const ClientLeases& leases)
{
    int64_t limit = std::numeric_limits<int64_t>::max();
    for (size_t i = 0; i < leases.table.records.size(); ++i) {
        const LeaseLine& r = leases.table.records[i];
        // A record not checked (within its time at the pass) counts as not
        // reserved: the limit may come early, never late.
        const bool unreserved = r.reserved == 0 || r.reserved == LeaseLine::kUnchecked;
        if (r.readable && unreserved && (leases.removed.empty() || !leases.removed[i])) {
            const int64_t end = addSeconds(r.expiry, kExpiryGraceSeconds);
            limit = end < limit ? end : limit;
        }
    }
    return limit;
}

// The state that the call leaves, when a refresh of the files as the call
// leaves them would change nothing: the log was left as it was, or it was
// rewritten with records that all read back as written (none cut), so that
// an update of it finds nothing to change and the pass nothing to remove
// before the next limit.
// False when there is no such state.
bool keepState(const LeaseRefreshState& before, bool haveBefore, uint64_t leasesHash, uint64_t writtenHash,
               bool changed, const ClientLeases& result, const ExpiryPlan& plan, const ReservationIndex& reservations,
               LeaseRefreshState& state)
{
    if (!plan.unworked.empty() || (changed && result.table.cutRecords > 0) ||
        (reservations.built && !reservations.readable))
        return false;
    state.leasesHash = leasesHash;
    state.logHash = writtenHash;
    state.hostsUsed = reservations.built;
    state.hostsHash = reservations.built ? contentHash(reservations.content) : 0;
    state.nextLimit = nextLimit(result);
    if (!haveBefore || !(state == before))
        writeRefreshState(state);
    return true;
}

// What the caller of a refresh already holds: the hash of a log it has
// read. hash receives the hash of the log the call leaves; same is set
// when that is the known one and the lines were not read.
struct KnownLog {
    const uint64_t* knownHash = nullptr;
    bool wanted = false;
    uint64_t hash = 0;
    bool same = false;
};

// The unreadable lines of the last log read, by its hash, for the calls
// that skip reading its lines: they are told as often as before.
struct UnreadableLines {
    uint64_t logHash = 0;
    bool known = false;
    LeaseTable counts;
};

UnreadableLines& lastUnreadable()
{
    static UnreadableLines last;
    return last;
}

void noteUnreadable(uint64_t logHash, const LeaseTable& table)
{
    UnreadableLines& last = lastUnreadable();
    last.logHash = logHash;
    last.known = true;
    last.counts.unreadable = table.unreadable;
    last.counts.firstUnreadableLine = table.firstUnreadableLine;
}

// The files of the last refresh that found nothing to do, stamped before
// they were read, and what it found: while the stamps hold, the files need
// not be read and hashed again to learn it (at 100,000 leases that is 4 ms
// of a 5 ms page).
struct SettledRefresh {
    bool valid = false;
    FileStamp leases;
    FileStamp log;
    FileStamp hosts;
    LeaseRefreshState state;
};

SettledRefresh& lastSettled()
{
    static SettledRefresh last;
    return last;
}

struct Stamps {
    FileStamp leases;
    FileStamp log;
    FileStamp hosts;
};

bool stillSettled(const SettledRefresh& last, const Stamps& now, int64_t time)
{
    return last.valid && time != -1 && time < last.state.nextLimit && sameSettledFile(last.leases, now.leases) &&
           sameSettledFile(last.log, now.log) && (!last.state.hostsUsed || sameSettledFile(last.hosts, now.hosts));
}

// A no-op refresh for a caller that holds the log already: it is told so,
// and the log's unreadable lines are told as a reading of it would.
bool knownAndSame(KnownLog* known, uint64_t logHash)
{
    known->hash = logHash;
    const UnreadableLines& last = lastUnreadable();
    if (known->knownHash == nullptr || *known->knownHash != logHash || !last.known || last.logHash != logHash)
        return false;
    known->same = true;
    logUnreadableLines(last.counts);
    removeLeftoverCopy();
    return true;
}

// Whether the kept refresh holds for a log of this hash at now: the
// static-host file as it was, and a clock to decide the expiries by.
bool keptRefreshHolds(const LeaseRefreshState* kept, uint64_t logHash, int64_t now)
{
    if (kept == nullptr || now == -1 || kept->logHash != logHash)
        return false;
    uint64_t hosts = 0;
    return !kept->hostsUsed || (hostsHash(&hosts) && hosts == kept->hostsHash);
}

// The rest of a refresh whose update and expiry pass were worked from the
// kept one: the log written once, when they changed it.
RefreshFailure finishKeptUpdate(const LeaseRefreshState& before, bool haveBefore, uint64_t leasesHash,
                                uint64_t logHash, std::string& log, const KeptUpdate& update, ClientLeases& leases,
                                KnownLog* known)
{
    LeaseTable& table = leases.table;
    table.unreadable = update.unreadable;
    table.firstUnreadableLine = update.firstUnreadableLine;
    logUnreadableLines(table);
    // A write that fails fails as the step that first changed the log
    // would have failed, as in the full refresh.
    if (update.changed && !replaceFile(DHCPD_LEASE_LOG, log)) {
        forgetRefresh();
        if (update.renewed) {
            logSaveFailure();
            return RefreshFailure::Update;
        }
        ExpiryPlan notWritten;
        notWritten.expiredLine.push_back(0);
        notWritten.firstExpired = update.firstExpired;
        notWritten.lineCount = 1;
        reportExpiry(notWritten, false);
        removeLeftoverCopy();
        return RefreshFailure::Expiry;
    }
    removeLeftoverCopy();
    LeaseRefreshState state;
    state.leasesHash = leasesHash;
    state.logHash = update.changed ? contentHash(log) : logHash;
    state.hostsUsed = update.hostsUsed;
    state.hostsHash = update.hostsHash;
    state.nextLimit = update.nextLimit;
    if (!haveBefore || !(state == before))
        writeRefreshState(state);
    keptRefreshWritten(state);
    table.text = std::move(log);
    if (known != nullptr && known->wanted) {
        known->hash = state.logHash;
        noteUnreadable(known->hash, table);
    }
    return RefreshFailure::None;
}

RefreshFailure refresh(ReservationIndex& reservations, ClientLeases& leases, bool wantRecords,
                       KnownLog* known = nullptr)
{
    leases.now = leaseNow();
    const bool stamped = known != nullptr && known->wanted;
    Stamps stamps;
    if (stamped) {
        stamps = {stampOf(DHCPD_LEASE_FILE), stampOf(DHCPD_LEASE_LOG), stampOf(DHCPD_STATIC_FILE)};
        const SettledRefresh& last = lastSettled();
        if (stillSettled(last, stamps, leases.now) && knownAndSame(known, last.state.logHash))
            return RefreshFailure::None;
        lastSettled().valid = false;
    }
    std::string leaseFile;
    if (!loadLeaseFile(leaseFile))
        return RefreshFailure::Update;
    std::string log;
    if (!loadLeaseLog(log))
        return RefreshFailure::Update;
    // Places in the text are 32-bit.
    if (log.size() > kLeaseTableMaxBytes)
        throw std::bad_alloc();

    LeaseRefreshState before;
    const bool haveBefore = readRefreshState(before);
    const uint64_t leasesHash = contentHash(leaseFile);
    if (haveBefore && refreshIsNoOp(before, leasesHash, log, leases.now)) {
        if (stamped) {
            lastSettled() = {true, stamps.leases, stamps.log, stamps.hosts, before};
            if (knownAndSame(known, before.logHash))
                return RefreshFailure::None;
        }
        leases.table.text = std::move(log);
        readLeaseTable(leases.table);
        logUnreadableLines(leases.table);
        noteUnreadable(before.logHash, leases.table);
        removeLeftoverCopy();
        return RefreshFailure::None;
    }

    // dnsmasq changed its file since the refresh that this process keeps.
    const LeaseRefreshState* keptState = keptRefreshState();
    if (keptState != nullptr) {
        const uint64_t logHash = contentHash(log);
        KeptUpdate update;
        if (keptRefreshHolds(keptState, logHash, leases.now) &&
            updateFromKept(leaseFile, log, leases.now, reservations, wantRecords ? &leases.table.records : nullptr,
                           update))
            return finishKeptUpdate(before, haveBefore, leasesHash, logHash, log, update, leases, known);
        forgetRefresh();
    }

    LeaseTable& table = leases.table;
    LeaseFileJoin join;
    updateLeaseText(leaseFile, log, table, &join);
    logUnreadableLines(table);
    const ExpiryPlan plan = planExpiry(table, reservations, leases.now);
    const bool updateChanged = table.text != log;
    std::string kept;
    if (plan.removals.removedCount > 0)
        kept = keptText(table, plan);
    const std::string& written = plan.removals.removedCount > 0 ? kept : table.text;
    const bool changed = written != log;
    // One write for both steps. It fails as the step that first changed
    // the log would have failed, and leaves the log as it was.
    if (changed && !replaceFile(DHCPD_LEASE_LOG, written)) {
        if (updateChanged) {
            logSaveFailure();
            return RefreshFailure::Update;
        }
        reportExpiry(plan, false);
        removeLeftoverCopy();
        return RefreshFailure::Expiry;
    }
    const int result = reportExpiry(plan, true);
    removeLeftoverCopy();
    if (result != 0)
        return RefreshFailure::Expiry;
    if (plan.removals.removedCount > 0)
        leases.removed = plan.removals.removed;
    const uint64_t writtenHash = contentHash(written);
    LeaseRefreshState state;
    if (keepState(before, haveBefore, leasesHash, writtenHash, changed, leases, plan, reservations, state))
        keepRefresh(std::move(leaseFile), join, written, table.records, leases.removed, state);
    // The lines that stay: the update's unreadable lines are kept.
    if (stamped) {
        known->hash = writtenHash;
        noteUnreadable(known->hash, table);
    }
    return RefreshFailure::None;
}

// The log's text as the call leaves it.
void textOfLeases(ClientLeases& leases, std::string& log)
{
    if (leases.removed.empty()) {
        log = std::move(leases.table.text);
        return;
    }
    log.clear();
    for (size_t i = 0; i < leases.table.records.size(); ++i) {
        if (!leases.removed[i])
            log += lineOf(leases.table.text, leases.table.records[i]);
    }
}

} // namespace

RefreshFailure refreshClientLeases(const char* logUnit, ReservationIndex& reservations, ClientLeases& leases)
{
    const LeaseLogLock lock(logUnit);
    if (!lock.held())
        return RefreshFailure::Lock;
    return refresh(reservations, leases, true);
}

RefreshFailure refreshLeaseLogSince(const char* logUnit, const uint64_t* knownHash, RefreshedLog& out)
{
    const LeaseLogLock lock(logUnit);
    if (!lock.held())
        return RefreshFailure::Lock;
    ReservationIndex reservations;
    ClientLeases leases;
    KnownLog known;
    known.knownHash = knownHash;
    known.wanted = true;
    const RefreshFailure failure = refresh(reservations, leases, false, &known);
    if (failure != RefreshFailure::None)
        return failure;
    out.hash = known.hash;
    out.same = known.same;
    if (known.same)
        return failure;
    textOfLeases(leases, out.text);
    return failure;
}

RefreshFailure refreshLeaseLog(const char* logUnit, std::string& log)
{
    const LeaseLogLock lock(logUnit);
    if (!lock.held())
        return RefreshFailure::Lock;
    ReservationIndex reservations;
    ClientLeases leases;
    const RefreshFailure failure = refresh(reservations, leases, false);
    if (failure != RefreshFailure::None)
        return failure;
    textOfLeases(leases, log);
    return failure;
}

} // namespace orva
