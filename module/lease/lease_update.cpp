// Brings the lease log into shape: one canonical record per address, each
// with dnsmasq's current expiry, sorted by address.
#include "lease_log.h"

#include "conf/dhcp_server_conf.h"
#include "lease_log_lock.h"
#include "lease_line.h"
#include "lease_text.h"
#include "olibc.h"
#include "util/file_io.h"
#include "util/log.h"

#include <algorithm>
#include <cstdio>
#include <exception>
#include <new>
#include <vector>

static constexpr const char* kLogUnit = "orvadhcp_update_lease";

namespace {

constexpr size_t kRecordMaxChars = orva::kLeaseRecordMaxChars;
// Log lines quote at most this much of a damaged line.
constexpr int kQuotedLineChars = 1023;

// One line of the log as loaded: its address (field 3), where its rebuilt
// record stands in the map's texts, and its place in the file, so that the
// later of two lines wins. A record that was not cut is its expiry and the
// four fields of the given lengths: the texts hold the fields (from the
// space after the expiry), so that a new expiry copies nothing, and the
// update hands the fields on as read.
struct LeaseMapEntry {
    orva::TextHead head; // no address holds a NUL
    std::string_view address;
    size_t recordAt;
    uint32_t recordLength; // 0: the line was damaged
    uint32_t order;
    uint16_t clientLength;
    uint16_t hostLength;
    uint16_t ifNameLength;
    bool cut; // longer than a record may be, and cut: the texts hold it whole
    int64_t expiry;
};

// The lease map: entries in byte order of address, one per address. The
// records stand one after another in texts rather than in a string each.
// Lines whose text is empty (they begin with a NUL) cannot be read; they are
// kept as they are, after the records.
struct LeaseMap {
    std::vector<LeaseMapEntry> entries;
    std::vector<uint32_t> leaseLines; // per entry, when a join is asked for: dnsmasq's lines that set it
    std::string texts;
    std::vector<std::string_view> unreadable;
    size_t firstUnreadableLine = 0;
    size_t cuts = 0; // records cut, at any step
};

// The record of a cut entry, the fields of one that is not.
std::string_view recordOf(const LeaseMap& map, const LeaseMapEntry& entry)
{
    return std::string_view(map.texts).substr(entry.recordAt, entry.recordLength);
}

size_t decimalLength(int64_t value)
{
    char text[24];
    return static_cast<size_t>(
               orva::writeDigits(text, value < 0 ? 0 - static_cast<uint64_t>(value) : static_cast<uint64_t>(value)) -
               text) +
           (value < 0 ? 1 : 0);
}

// The fields of a record that was just appended whole and not cut.
void keepFieldsOnly(LeaseMapEntry& entry)
{
    const size_t digits = decimalLength(entry.expiry);
    entry.recordAt += digits;
    entry.recordLength -= static_cast<uint32_t>(digits);
}

int compareAddress(const orva::TextHead& ha, std::string_view a, const orva::TextHead& hb, std::string_view b)
{
    if (ha.high != hb.high)
        return ha.high < hb.high ? -1 : 1;
    if (ha.low != hb.low)
        return ha.low < hb.low ? -1 : 1;
    return a.compare(b);
}

// What appendRebuilt made.
struct Rebuilt {
    size_t length = 0; // 0: damaged
    bool cut = false;
};

// Appends the record made of the fields in canonical form with the expiry,
// cut at 1023 characters.
Rebuilt appendRebuilt(std::string& out, const orva::LeaseFields& fields, int64_t expiry)
{
    Rebuilt made;
    if (fields.count != 4 && fields.count != 5) {
        LOG_ERROR("FILE dhcpd-lease.log be destroied.");
        return made;
    }
    const bool shortForm = fields.count == 4;
    const std::string_view hostName = shortForm ? std::string_view() : fields.field[3];
    const std::string_view ifName = shortForm ? fields.field[3] : fields.field[4];
    const size_t start = out.size();
    orva::appendDecimal(out, expiry);
    for (const std::string_view part : {fields.field[1], fields.field[2], hostName, ifName}) {
        out += ' ';
        out.append(part.data(), part.size());
    }
    if (out.size() - start > kRecordMaxChars) {
        out.resize(start + kRecordMaxChars);
        made.cut = true;
    }
    made.length = out.size() - start;
    return made;
}

// The map's entries by address in an open-addressed table, for the lookups
// of dnsmasq's lines: at 100,000 records they take 3 ms so and 14 ms by
// binary search over the sorted entries, whose probes miss the cache.
class AddressTable {
public:
    explicit AddressTable(const LeaseMap& map) : map_(map)
    {
        size_t size = 16;
        while (size < 2 * map.entries.size())
            size *= 2;
        slots_.assign(size, kEmpty);
        for (size_t i = 0; i < map.entries.size(); ++i)
            slots_[slotOf(map.entries[i].head, map.entries[i].address)] = static_cast<uint32_t>(i);
    }

    // The entry of the address, or npos.
    size_t find(std::string_view address) const
    {
        const uint32_t at = slots_[slotOf(orva::textHead(address), address)];
        return at == kEmpty ? std::string_view::npos : at;
    }

private:
    static constexpr uint32_t kEmpty = UINT32_MAX;

    size_t slotOf(const orva::TextHead& head, std::string_view address) const
    {
        uint64_t h = (head.high ^ (head.low * 0x9e3779b97f4a7c15ull) ^ address.size()) * 0xff51afd7ed558ccdull;
        h ^= h >> 29;
        const size_t mask = slots_.size() - 1;
        for (size_t i = static_cast<size_t>(h) & mask;; i = (i + 1) & mask) {
            const uint32_t at = slots_[i];
            if (at == kEmpty)
                return i;
            const LeaseMapEntry& e = map_.entries[at];
            if (e.head.high == head.high && e.head.low == head.low && e.address == address)
                return i;
        }
    }

    const LeaseMap& map_;
    std::vector<uint32_t> slots_; // at most half used
};

// Loads the log's lines into the map.
void loadLeaseMap(std::string_view log, LeaseMap& map)
{
    std::vector<std::string_view> lines;
    orva::splitLines(log, lines);
    orva::LeaseFields fields;
    map.entries.reserve(lines.size());
    map.texts.reserve(log.size() + lines.size());
    for (size_t i = 0; i < lines.size(); ++i) {
        const std::string_view line = orva::cText(lines[i]);
        orva::splitAtSpaces(line, fields);
        if (fields.count == 0) {
            if (map.unreadable.empty())
                map.firstUnreadableLine = i + 1;
            map.unreadable.push_back(lines[i]);
            continue;
        }
        const size_t at = map.texts.size();
        const int64_t expiry = orva::parseExpiryNumber(fields.field[0]);
        const Rebuilt made = appendRebuilt(map.texts, fields, expiry);
        map.cuts += made.cut ? 1 : 0;
        // One or two fields name no address.
        if (fields.count < 3)
            continue;
        LeaseMapEntry entry{orva::textHead(fields.field[2]),
                            fields.field[2],
                            at,
                            static_cast<uint32_t>(made.length),
                            static_cast<uint32_t>(i),
                            0,
                            0,
                            0,
                            made.cut,
                            expiry};
        if (made.length != 0 && !made.cut) {
            const bool shortForm = fields.count == 4;
            entry.clientLength = static_cast<uint16_t>(fields.field[1].size());
            entry.hostLength = static_cast<uint16_t>(shortForm ? 0 : fields.field[3].size());
            entry.ifNameLength = static_cast<uint16_t>(fields.field[shortForm ? 3 : 4].size());
            keepFieldsOnly(entry);
        }
        map.entries.push_back(entry);
    }
    // The later line of an address replaces the earlier one, even when it is
    // damaged and its record empty.
    const auto before = [](const LeaseMapEntry& a, const LeaseMapEntry& b) {
        const int byAddress = compareAddress(a.head, a.address, b.head, b.address);
        return byAddress != 0 ? byAddress < 0 : a.order < b.order;
    };
    // The update leaves the log in this order: a log it wrote needs one
    // pass to see that, not a sort.
    if (!std::is_sorted(map.entries.begin(), map.entries.end(), before))
        std::sort(map.entries.begin(), map.entries.end(), before);
    const auto last = std::unique(map.entries.rbegin(), map.entries.rend(),
                                  [](const LeaseMapEntry& a, const LeaseMapEntry& b) {
                                      return a.address == b.address;
                                  });
    map.entries.erase(map.entries.begin(), last.base());
}

// The entry's record with a new expiry, as rebuildLeaseRecord(record,
// expiry) makes it: the record is text that this update composed, without a
// NUL. One that was not cut splits into its expiry and the four fields, so
// only the expiry changes; a cut one is split again, as it may have lost
// fields.
void setExpiry(LeaseMap& map, LeaseMapEntry& entry, int64_t expiry, std::string& scratch)
{
    if (!entry.cut && decimalLength(expiry) + entry.recordLength <= kRecordMaxChars) {
        entry.expiry = expiry;
        return;
    }
    const size_t at = map.texts.size();
    if (entry.cut) {
        // Copied out first, as the new record goes to the end of the texts.
        scratch.assign(recordOf(map, entry));
        orva::LeaseFields fields;
        orva::splitAtSpaces(scratch, fields);
        const Rebuilt made = appendRebuilt(map.texts, fields, expiry);
        map.cuts += made.cut ? 1 : 0;
        entry.recordAt = at;
        entry.recordLength = static_cast<uint32_t>(made.length);
        entry.cut = made.cut;
        entry.expiry = expiry;
        if (!made.cut && made.length != 0) {
            entry.clientLength = static_cast<uint16_t>(fields.field[1].size());
            entry.hostLength = static_cast<uint16_t>(fields.count == 4 ? 0 : fields.field[3].size());
            entry.ifNameLength = static_cast<uint16_t>(fields.field[fields.count == 4 ? 3 : 4].size());
            keepFieldsOnly(entry);
        }
        return;
    }
    // The new expiry makes the record too long: it is cut, and kept whole.
    orva::appendDecimal(map.texts, expiry);
    map.texts.append(map.texts, entry.recordAt, entry.recordLength);
    map.texts.resize(at + kRecordMaxChars);
    ++map.cuts;
    entry.recordAt = at;
    entry.recordLength = static_cast<uint32_t>(kRecordMaxChars);
    entry.cut = true;
    entry.expiry = expiry;
}

// Takes dnsmasq's expiry for every address that the map holds; with a
// join, counts the lines that set each entry and notes the other lines.
void foldLeaseFile(std::string_view leases, LeaseMap& map, orva::LeaseFileJoin* join)
{
    std::vector<std::string_view> lines;
    orva::splitLines(leases, lines);
    orva::LeaseFields fields;
    std::string scratch;
    const AddressTable addresses(map);
    if (join != nullptr)
        map.leaseLines.assign(map.entries.size(), 0);
    for (size_t i = 0; i < lines.size(); ++i) {
        const std::string_view line = orva::cText(lines[i]);
        orva::splitAtSpaces(line, fields);
        if (fields.count != 5) {
            orva::warnUnsplitLeaseLine(line, i + 1);
            if (join != nullptr)
                join->otherLines.push_back({i + 1, static_cast<size_t>(lines[i].data() - leases.data())});
            continue;
        }
        const size_t at = addresses.find(fields.field[2]);
        if (at == std::string_view::npos || map.entries[at].recordLength == 0)
            continue;
        setExpiry(map, map.entries[at], orva::parseExpiryNumber(fields.field[0]), scratch);
        if (join != nullptr)
            ++map.leaseLines[at];
    }
}

// The records in order, each on a line, then the unreadable lines, each
// ended by a line end so that a record appended later starts a line of
// its own. Each record is read as it is written: a record that was not cut
// is its expiry and its four fields as loaded.
void renderLeaseMap(const LeaseMap& map, orva::LeaseTable& table, orva::LeaseFileJoin* join)
{
    size_t size = 0;
    size_t lines = map.unreadable.size();
    for (const LeaseMapEntry& entry : map.entries) {
        size += entry.recordLength + 21; // room for the expiry and the line end
        lines += entry.recordLength != 0 ? 1 : 0;
    }
    for (const std::string_view line : map.unreadable)
        size += line.size() + 1;
    std::string& out = table.text;
    out.clear();
    out.reserve(size);
    table.records.clear();
    table.records.reserve(lines);
    table.cutRecords = map.cuts;
    if (join != nullptr)
        join->linesOfRecord.reserve(lines);
    for (size_t e = 0; e < map.entries.size(); ++e) {
        const LeaseMapEntry& entry = map.entries[e];
        if (entry.recordLength == 0)
            continue;
        if (join != nullptr)
            join->linesOfRecord.push_back(map.leaseLines[e]);
        const std::string_view record = recordOf(map, entry);
        const size_t at = out.size();
        if (!entry.cut)
            orva::appendDecimal(out, entry.expiry);
        const size_t fieldsAt = out.size();
        out.append(record.data(), record.size());
        if (record.back() != '\n')
            out += '\n';
        table.records.emplace_back();
        orva::LeaseLine& read = table.records.back();
        if (entry.cut) {
            orva::readLeaseLine(out, at, out.size() - at, read);
            continue;
        }
        // The expiry, then the fields, each after one space.
        const std::string_view text = out;
        size_t field = fieldsAt + 1;
        const std::string_view client = text.substr(field, entry.clientLength);
        field += entry.clientLength + 1;
        const std::string_view address = text.substr(field, entry.address.size());
        field += entry.address.size() + 1;
        const std::string_view hostName = text.substr(field, entry.hostLength);
        field += entry.hostLength + 1;
        const std::string_view ifName = text.substr(field, entry.ifNameLength);
        orva::placeLeaseFields(text, at, out.size() - at, entry.expiry, client, address, hostName, ifName, read);
    }
    table.unreadable = map.unreadable.size();
    table.firstUnreadableLine = map.firstUnreadableLine;
    for (const std::string_view line : map.unreadable) {
        const size_t at = out.size();
        out.append(line.data(), line.size());
        if (line.back() != '\n')
            out += '\n';
        table.records.emplace_back();
        orva::readLeaseLine(out, at, out.size() - at, table.records.back());
        if (join != nullptr)
            join->linesOfRecord.push_back(0);
    }
}

int updateLeaseLog(std::string* logOut)
{
    std::string leases;
    if (!orva::loadLeaseFile(leases))
        return -1;
    std::string log;
    if (!orva::loadLeaseLog(log))
        return -1;
    orva::LeaseTable updated;
    orva::updateLeaseText(leases, log, updated);
    orva::logUnreadableLines(updated);
    if (updated.text != log && !orva::saveUpdatedLog(updated.text))
        return -1;
    if (logOut != nullptr)
        *logOut = std::move(updated.text);
    return 0;
}

} // namespace

std::string rebuildLeaseRecord(const std::string& record, int64_t expiry)
{
    if (record.empty())
        return std::string();
    try {
        const std::string_view text = orva::cText(record);
        orva::LeaseFields fields;
        orva::splitAtSpaces(text, fields);
        if (fields.count == 0) {
            LOG_ERROR("Parsing record error![ %.*s ]", static_cast<int>(text.size()), text.data());
            return std::string();
        }
        std::string rebuilt;
        appendRebuilt(rebuilt, fields, expiry);
        return rebuilt;
    } catch (const std::bad_alloc&) {
        LOG_ERROR("Failed to alloc memory.");
        return std::string();
    }
}

namespace orva {

bool loadLeaseFile(std::string& leases)
{
    if (loadFile(DHCPD_LEASE_FILE, leases))
        return true;
    LOG_ERROR("Can not open original DHCP lease file");
    return false;
}

bool loadLeaseLog(std::string& log)
{
    if (OLIBCFileExist(DHCPD_LEASE_LOG) != 1 && OLIBCFileTouch(DHCPD_LEASE_LOG) < 0) {
        LOG_ERROR("Failed to touch file %s", DHCPD_LEASE_LOG);
        return false;
    }
    if (!loadFile(DHCPD_LEASE_LOG, log)) {
        LOG_ERROR("Failed to open %s", DHCPD_LEASE_LOG);
        LOG_ERROR("Failed to parse lease %s", DHCPD_LEASE_LOG);
        return false;
    }
    return true;
}

void updateLeaseText(std::string_view leases, std::string_view log, LeaseTable& updated, LeaseFileJoin* join)
{
    LeaseMap map;
    loadLeaseMap(log, map);
    foldLeaseFile(leases, map, join);
    renderLeaseMap(map, updated, join);
}

void warnUnsplitLeaseLine(std::string_view line, size_t number)
{
    const std::string_view shown = firstBytes(withoutLineEnd(line), kQuotedLineChars);
    LOG_WARN("Spliting failed on %s line %d, skip [buf=%.*s]", DHCPD_LEASE_FILE, static_cast<int>(number),
             static_cast<int>(shown.size()), shown.data());
}

void logUnreadableLines(const LeaseTable& table)
{
    if (table.unreadable > 0)
        LOG_WARN("%zu unreadable lines of %s kept as they are, the first at line %zu", table.unreadable,
                 DHCPD_LEASE_LOG, table.firstUnreadableLine);
}

bool saveUpdatedLog(const std::string& text)
{
    if (replaceFile(DHCPD_LEASE_LOG, text))
        return true;
    logSaveFailure();
    return false;
}

void logSaveFailure()
{
    LOG_ERROR("Failed to open %s", DHCPD_LEASE_LOG);
    LOG_ERROR("Failed to save lease to %s", DHCPD_LEASE_LOG);
}

int updateLeaseLogHoldingLock(std::string* log)
{
    try {
        return updateLeaseLog(log);
    } catch (const std::exception&) {
        // Memory ran short: nothing has been written.
        LOG_ERROR("Failed to alloc memory.");
        return -1;
    }
}

} // namespace orva

int ORVADHCPUpdateLease(void)
{
    const orva::LeaseLogLock lock(kLogUnit);
    if (!lock.held())
        return -1;
    return orva::updateLeaseLogHoldingLock();
}
