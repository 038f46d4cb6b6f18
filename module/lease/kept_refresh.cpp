#include "kept_refresh.h"

#include "conf/dhcp_server_conf.h"
#include "lease_clock.h"
#include "lease_expiry.h"
#include "lease_file_diff.h"
#include "lease_text.h"
#include "reservation_index.h"
#include "util/file_io.h"

#include <algorithm>
#include <limits>
#include <unordered_map>

namespace orva {

namespace {

// The pass's messages quote at most this much of a record.
constexpr size_t kQuotedLineChars = 1023;

// An address as long as the record's cut keeps it may have been longer:
// such a log is not kept (no lease has one).
constexpr size_t kLongestKeptAddress = kLeaseAddressCap - 2;

struct Kept {
    bool valid = false;
    std::string logPath; // the log it was read from, resolved
    LeaseRefreshState state;
    std::vector<LeaseLine> records;   // of the log whose hash the state holds
    std::vector<uint32_t> leaseLines; // per record, dnsmasq's lines that set its expiry (0 or 1)
    std::vector<uint32_t> slots;      // the readable records by address, open addressing, at most half used
    size_t unreadable = 0;
    size_t firstUnreadableLine = 0;
    std::string leaseFile;
    std::vector<LeaseFileJoin::Line> otherLines; // dnsmasq's lines not of five fields
};

Kept& kept()
{
    static Kept k;
    return k;
}

uint64_t& updatesFromKept()
{
    static uint64_t count = 0;
    return count;
}

constexpr uint32_t kEmpty = UINT32_MAX;

size_t firstSlot(std::string_view address, size_t mask)
{
    const TextHead head = textHead(address);
    uint64_t h = (head.high ^ (head.low * 0x9e3779b97f4a7c15ull) ^ address.size()) * 0xff51afd7ed558ccdull;
    h ^= h >> 29;
    return static_cast<size_t>(h) & mask;
}

// The slot of the address: its record's, or the empty one where it would go.
size_t slotOf(const Kept& k, std::string_view text, std::string_view address)
{
    const size_t mask = k.slots.size() - 1;
    for (size_t i = firstSlot(address, mask);; i = (i + 1) & mask) {
        const uint32_t at = k.slots[i];
        if (at == kEmpty || addressOf(text, k.records[at]) == address)
            return i;
    }
}

// Takes the record of the slot out of the index, moving later records of
// its run back so that every lookup still finds them (the index is read
// against text, where the records stand).
void eraseSlot(Kept& k, std::string_view text, size_t hole)
{
    const size_t mask = k.slots.size() - 1;
    for (size_t j = (hole + 1) & mask; k.slots[j] != kEmpty; j = (j + 1) & mask) {
        const size_t home = firstSlot(addressOf(text, k.records[k.slots[j]]), mask);
        // The record at j may fill the hole unless its first slot lies
        // after the hole, up to j, going round.
        const bool homeBetween = hole <= j ? (hole < home && home <= j) : (hole < home || home <= j);
        if (!homeBetween) {
            k.slots[hole] = k.slots[j];
            hole = j;
        }
    }
    k.slots[hole] = kEmpty;
}

// False when two records share an address or one may have been cut.
bool buildSlots(Kept& k, std::string_view text)
{
    size_t size = 16;
    while (size < 2 * k.records.size())
        size *= 2;
    k.slots.assign(size, kEmpty);
    for (size_t i = 0; i < k.records.size(); ++i) {
        const LeaseLine& r = k.records[i];
        if (!r.readable)
            continue;
        if (r.addressLength > kLongestKeptAddress)
            return false;
        const size_t slot = slotOf(k, text, addressOf(text, r));
        if (k.slots[slot] != kEmpty)
            return false;
        k.slots[slot] = static_cast<uint32_t>(i);
    }
    return true;
}

void countUnreadable(Kept& k)
{
    k.unreadable = 0;
    k.firstUnreadableLine = 0;
    for (size_t i = 0; i < k.records.size(); ++i) {
        if (!k.records[i].readable && k.unreadable++ == 0)
            k.firstUnreadableLine = i + 1;
    }
}

std::string logPath()
{
    return resolvePath(DHCPD_LEASE_LOG);
}

// What one changed record of the log takes from dnsmasq's changed lines.
struct RecordChange {
    int64_t lines = 0; // lines added less lines removed
    bool set = false;  // an added line sets the expiry
    int64_t expiry = 0;
};

using Changes = std::unordered_map<uint32_t, RecordChange>;

// The record that a line of five fields names, or kEmpty.
uint32_t recordOfLine(const Kept& k, std::string_view log, const LeaseFields& fields)
{
    return k.slots[slotOf(k, log, fields.field[2])];
}

void noteLines(const Kept& k, std::string_view log, const std::vector<std::string_view>& lines, bool added,
               Changes& changes)
{
    LeaseFields fields;
    for (const std::string_view line : lines) {
        splitAtSpaces(cText(line), fields);
        if (fields.count != 5)
            continue;
        const uint32_t at = recordOfLine(k, log, fields);
        if (at == kEmpty)
            continue;
        RecordChange& change = changes[at];
        change.lines += added ? 1 : -1;
        if (added) {
            change.set = true;
            change.expiry = parseExpiryNumber(fields.field[0]);
        }
    }
}

// dnsmasq's lines that are not of five fields, in the later file, from
// the kept ones outside the window and the window's own.
std::vector<LeaseFileJoin::Line> otherLinesAfter(const Kept& k, std::string_view later, const LeaseFileDiff& diff)
{
    std::vector<LeaseFileJoin::Line> out;
    size_t i = 0;
    for (; i < k.otherLines.size() && k.otherLines[i].at < diff.windowAt; ++i)
        out.push_back(k.otherLines[i]);
    std::vector<std::string_view> window;
    splitLines(later.substr(diff.windowAt, diff.laterEnd - diff.windowAt), window);
    size_t firstLine = 0;
    bool counted = false;
    LeaseFields fields;
    for (size_t j = 0; j < window.size(); ++j) {
        splitAtSpaces(cText(window[j]), fields);
        if (fields.count == 5)
            continue;
        if (!counted) {
            firstLine = static_cast<size_t>(
                std::count(later.begin(), later.begin() + static_cast<std::ptrdiff_t>(diff.windowAt), '\n'));
            counted = true;
        }
        out.push_back({firstLine + j + 1, static_cast<size_t>(window[j].data() - later.data())});
    }
    for (; i < k.otherLines.size(); ++i) {
        const LeaseFileJoin::Line& line = k.otherLines[i];
        if (line.at >= diff.earlierEnd)
            out.push_back(
                {line.number + diff.laterLines - diff.earlierLines, line.at + diff.laterEnd - diff.earlierEnd});
    }
    return out;
}

void warnOtherLines(std::string_view leaseFile, const std::vector<LeaseFileJoin::Line>& lines)
{
    for (const LeaseFileJoin::Line& line : lines) {
        const std::string_view rest = leaseFile.substr(line.at);
        const size_t newline = rest.find('\n');
        warnUnsplitLeaseLine(cText(rest.substr(0, newline == std::string_view::npos ? rest.size() : newline + 1)),
                             line.number);
    }
}

size_t digitsOf(int64_t value)
{
    std::string text;
    appendDecimal(text, value);
    return text.size();
}

// The expiry's digits of a record: from the line's start to the space
// before the client.
size_t expiryDigits(const LeaseLine& r)
{
    return r.clientAt - r.lineAt - 1;
}

// Moves every place of the record by delta bytes (from the client on, by
// fieldsDelta more).
void moveRecord(LeaseLine& r, int64_t delta, int64_t fieldsDelta)
{
    const auto moved = [](uint32_t at, int64_t by) { return static_cast<uint32_t>(static_cast<int64_t>(at) + by); };
    r.lineAt = moved(r.lineAt, delta);
    r.lineLength = moved(r.lineLength, fieldsDelta);
    // A line that cannot be read has no fields.
    if (!r.readable)
        return;
    r.clientAt = moved(r.clientAt, delta + fieldsDelta);
    r.addressAt = moved(r.addressAt, delta + fieldsDelta);
    r.hostAt = moved(r.hostAt, delta + fieldsDelta);
}

// Writes the new expiries into the log and leaves out the lines of the
// records that go (gone, per record; empty when none does), in place when
// no line changes its length. The records that stay move to their new
// places.
void rewriteLog(Kept& k, std::string& log, const std::vector<std::pair<uint32_t, int64_t>>& renewed,
                const std::vector<uint8_t>& gone, std::vector<uint32_t>& newIndex)
{
    bool sameLengths = gone.empty();
    for (const auto& [at, expiry] : renewed)
        sameLengths = sameLengths && digitsOf(expiry) == expiryDigits(k.records[at]);
    if (sameLengths) {
        std::string digits;
        for (const auto& [at, expiry] : renewed) {
            digits.clear();
            appendDecimal(digits, expiry);
            log.replace(k.records[at].lineAt, digits.size(), digits);
        }
        return;
    }
    if (!gone.empty())
        newIndex.assign(k.records.size(), kEmpty);
    std::string out;
    out.reserve(log.size() + 20 * renewed.size());
    size_t copied = 0;
    int64_t delta = 0;
    size_t next = 0;
    size_t stay = 0;
    for (size_t i = 0; i < k.records.size(); ++i) {
        LeaseLine r = k.records[i];
        const bool isRenewed = next < renewed.size() && renewed[next].first == i;
        next += isRenewed ? 1 : 0;
        if (!gone.empty() && gone[i] != 0) {
            out.append(log, copied, r.lineAt - copied);
            copied = r.lineAt + r.lineLength;
            delta -= r.lineLength;
            continue;
        }
        if (isRenewed) {
            out.append(log, copied, r.lineAt - copied);
            const size_t before = expiryDigits(r);
            appendDecimal(out, r.expiry);
            copied = r.lineAt + before;
            const int64_t grew = static_cast<int64_t>(out.size() - r.lineAt) - static_cast<int64_t>(before) - delta;
            moveRecord(r, delta, grew);
            delta += grew;
        } else if (delta != 0) {
            moveRecord(r, delta, 0);
        }
        if (!gone.empty())
            newIndex[i] = static_cast<uint32_t>(stay);
        k.leaseLines[stay] = k.leaseLines[i];
        k.records[stay++] = r;
    }
    out.append(log, copied, std::string::npos);
    k.records.resize(stay);
    k.leaseLines.resize(stay);
    log = std::move(out);
}

// Whether the expiry pass, removing every line that holds the record's
// stripped text, removes only the record's own line: so when the text has
// all five fields (their four spaces stand where those of any line that
// holds it stand, so its address is that line's), every other line is a
// record of another address, and no line is unreadable.
bool removesOnlyItsLine(const Kept& k, std::string_view log, const LeaseLine& r)
{
    const std::string_view pattern = trimSpace(cText(lineOf(log, r)));
    return k.unreadable == 0 && std::count(pattern.begin(), pattern.end(), ' ') == 4;
}

// The expiry pass on the kept records, whose expiries are the update's, as
// the full pass decides (only a record past its grace hour is checked for
// a reservation): gone receives the records that end (left empty when
// none does), limit the next time at which one may. False when a check
// fails or the pass would remove more than a record's own line: the full
// pass then reports and decides.
bool decideExpiries(Kept& k, std::string_view log, int64_t now, ReservationIndex& reservations,
                    std::vector<uint8_t>& gone, int64_t& limit, std::string& firstExpired)
{
    limit = std::numeric_limits<int64_t>::max();
    for (size_t i = 0; i < k.records.size(); ++i) {
        LeaseLine& r = k.records[i];
        if (!r.readable || r.reserved == 1)
            continue;
        const int64_t end = addSeconds(r.expiry, kExpiryGraceSeconds);
        if (end > now) {
            limit = std::min(limit, end);
            continue;
        }
        const int reserved = reservationOf(log, r, reservations);
        if (reserved < 0)
            return false;
        if (reserved == 1)
            continue;
        if (!removesOnlyItsLine(k, log, r))
            return false;
        if (gone.empty()) {
            gone.assign(k.records.size(), 0);
            firstExpired = firstBytes(trimSpace(cText(lineOf(log, r))), kQuotedLineChars);
        }
        gone[i] = 1;
    }
    // The answers hold for the static-host file the caller found unchanged.
    return !reservations.built || (reservations.readable && contentHash(reservations.content) == k.state.hostsHash);
}

} // namespace

const LeaseRefreshState* keptRefreshState()
{
    const Kept& k = kept();
    return k.valid && k.logPath == logPath() ? &k.state : nullptr;
}

void forgetRefresh()
{
    Kept& k = kept();
    k = Kept();
}

void keepRefresh(std::string&& leaseFile, const LeaseFileJoin& join, std::string_view log,
                 const std::vector<LeaseLine>& records, const std::vector<bool>& removed,
                 const LeaseRefreshState& state)
{
    Kept& k = kept();
    k.valid = false;
    k.records.clear();
    k.leaseLines.clear();
    if (join.linesOfRecord.size() != records.size())
        return;
    // The records that stay, at their places in the text that was written.
    int64_t shift = 0;
    for (size_t i = 0; i < records.size(); ++i) {
        if (!removed.empty() && removed[i]) {
            shift -= records[i].lineLength;
            continue;
        }
        if (join.linesOfRecord[i] > 1)
            return;
        k.records.push_back(records[i]);
        if (shift != 0)
            moveRecord(k.records.back(), shift, 0);
        k.leaseLines.push_back(join.linesOfRecord[i]);
    }
    // A record longer than the update writes is cut when the log is read
    // again: the kept records would not be what a full update makes.
    for (const LeaseLine& r : k.records)
        if (r.readable && r.lineLength > kLeaseRecordMaxChars)
            return;
    if (!buildSlots(k, log))
        return;
    countUnreadable(k);
    k.logPath = logPath();
    k.state = state;
    k.leaseFile = std::move(leaseFile);
    k.otherLines = join.otherLines;
    k.valid = !k.logPath.empty();
}

uint64_t keptUpdateCount()
{
    return updatesFromKept();
}

void keptRefreshWritten(const LeaseRefreshState& state)
{
    kept().state = state;
}

bool updateFromKept(std::string& leaseFile, std::string& log, int64_t now, ReservationIndex& reservations,
                    std::vector<LeaseLine>* records, KeptUpdate& update)
{
    Kept& k = kept();
    LeaseFileDiff diff;
    diffLeaseFiles(k.leaseFile, leaseFile, diff);
    Changes changes;
    noteLines(k, log, diff.removed, false, changes);
    noteLines(k, log, diff.added, true, changes);
    // From here on a change that is not followed forgets what was kept
    // (which is changed on the way); log stays as it was until the end.
    std::vector<std::pair<uint32_t, int64_t>> renewed;
    for (const auto& [at, change] : changes) {
        const int64_t lines = static_cast<int64_t>(k.leaseLines[at]) + change.lines;
        LeaseLine& r = k.records[at];
        // Two lines of one address: the later one wins, which the window
        // alone does not tell. One line left that was not added: likewise.
        // A record that the new expiry makes too long is cut by the update.
        if (lines < 0 || lines > 1 || (lines == 1 && !change.set) ||
            (lines == 1 && digitsOf(change.expiry) + r.lineLength - expiryDigits(r) > kLeaseRecordMaxChars)) {
            forgetRefresh();
            return false;
        }
        k.leaseLines[at] = static_cast<uint32_t>(lines);
        if (lines == 0 || change.expiry == r.expiry)
            continue;
        r.expiry = change.expiry;
        renewed.emplace_back(at, change.expiry);
    }
    std::vector<uint8_t> gone;
    int64_t limit = 0;
    if (!decideExpiries(k, log, now, reservations, gone, limit, update.firstExpired)) {
        forgetRefresh();
        return false;
    }
    k.otherLines = otherLinesAfter(k, leaseFile, diff);
    warnOtherLines(leaseFile, k.otherLines);
    // The records that go leave the address index, which then names the
    // records that stay by their new numbers.
    for (size_t i = 0; i < gone.size(); ++i)
        if (gone[i] != 0)
            eraseSlot(k, log, slotOf(k, log, addressOf(log, k.records[i])));
    std::sort(renewed.begin(), renewed.end());
    std::vector<uint32_t> newIndex;
    if (!renewed.empty() || !gone.empty())
        rewriteLog(k, log, renewed, gone, newIndex);
    if (!gone.empty())
        for (uint32_t& slot : k.slots)
            slot = slot == kEmpty ? kEmpty : newIndex[slot];
    // Taken, not copied: the caller is done with it.
    k.leaseFile.swap(leaseFile);
    if (records != nullptr)
        *records = k.records;
    ++updatesFromKept();
    update.changed = !renewed.empty() || !gone.empty();
    update.renewed = !renewed.empty();
    update.nextLimit = limit;
    update.hostsUsed = k.state.hostsUsed;
    update.hostsHash = k.state.hostsHash;
    update.unreadable = k.unreadable;
    update.firstUnreadableLine = k.firstUnreadableLine;
    return true;
}

} // namespace orva
