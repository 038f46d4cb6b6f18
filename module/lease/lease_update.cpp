// Brings the lease log into shape: one canonical record per address, each
// with dnsmasq's current expiry, sorted by address.
#include "lease_log.h"

#include "conf/dhcp_server_conf.h"
#include "lease_log_lock.h"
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

// A record is composed in a buffer of 1024 bytes.
constexpr size_t kRecordMaxChars = 1023;
// Log lines quote at most this much of a damaged line.
constexpr int kQuotedLineChars = 1023;

// One line of the log as loaded: its address (field 3), where its rebuilt
// record stands in the map's texts, and its place in the file, so that the
// later of two lines wins.
struct LeaseMapEntry {
    orva::TextHead head; // no address holds a NUL
    std::string_view address;
    size_t recordAt;
    size_t recordLength; // 0: the line was damaged
    size_t order;
};

// The lease map: entries in byte order of address, one per address. The
// records stand one after another in texts rather than in a string each.
struct LeaseMap {
    std::vector<LeaseMapEntry> entries;
    std::string texts;
};

std::string_view recordOf(const LeaseMap& map, const LeaseMapEntry& entry)
{
    return std::string_view(map.texts).substr(entry.recordAt, entry.recordLength);
}

int compareAddress(const orva::TextHead& ha, std::string_view a, const orva::TextHead& hb, std::string_view b)
{
    if (ha.high != hb.high)
        return ha.high < hb.high ? -1 : 1;
    if (ha.low != hb.low)
        return ha.low < hb.low ? -1 : 1;
    return a.compare(b);
}

// Appends the record made of the fields in canonical form with the expiry,
// cut at 1023 characters; yields its length, 0 for a damaged record.
size_t appendRebuilt(std::string& out, const orva::LeaseFields& fields, uint32_t expiry)
{
    if (fields.count != 4 && fields.count != 5) {
        LOG_ERROR("FILE dhcpd-lease.log be destroied.");
        return 0;
    }
    const bool shortForm = fields.count == 4;
    const std::string_view hostName = shortForm ? std::string_view() : fields.field[3];
    const std::string_view ifName = shortForm ? fields.field[3] : fields.field[4];
    const size_t start = out.size();
    char digits[16];
    const int n = snprintf(digits, sizeof(digits), "%lu", static_cast<unsigned long>(expiry));
    out.append(digits, static_cast<size_t>(n));
    for (const std::string_view part : {fields.field[1], fields.field[2], hostName, ifName}) {
        out += ' ';
        out.append(part.data(), part.size());
    }
    if (out.size() - start > kRecordMaxChars)
        out.resize(start + kRecordMaxChars);
    return out.size() - start;
}

LeaseMapEntry* findAddress(LeaseMap& map, std::string_view address)
{
    const orva::TextHead head = orva::textHead(address);
    const auto it = std::lower_bound(map.entries.begin(), map.entries.end(), address,
                                     [&](const LeaseMapEntry& e, std::string_view a) {
                                         return compareAddress(e.head, e.address, head, a) < 0;
                                     });
    return it != map.entries.end() && it->address == address ? &*it : nullptr;
}

// Loads the log's lines into the map. False when a line yields no fields.
bool loadLeaseMap(std::string_view log, LeaseMap& map)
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
            LOG_ERROR("Parsing record error![ %.*s ]", static_cast<int>(line.size()), line.data());
            return false;
        }
        const size_t at = map.texts.size();
        const size_t length =
            appendRebuilt(map.texts, fields, static_cast<uint32_t>(orva::parseExpiryNumber(fields.field[0])));
        // One or two fields name no address.
        if (fields.count >= 3)
            map.entries.push_back({orva::textHead(fields.field[2]), fields.field[2], at, length, i});
    }
    // The later line of an address replaces the earlier one, even when it is
    // damaged and its record empty.
    std::sort(map.entries.begin(), map.entries.end(), [](const LeaseMapEntry& a, const LeaseMapEntry& b) {
        const int byAddress = compareAddress(a.head, a.address, b.head, b.address);
        return byAddress != 0 ? byAddress < 0 : a.order < b.order;
    });
    const auto last = std::unique(map.entries.rbegin(), map.entries.rend(),
                                  [](const LeaseMapEntry& a, const LeaseMapEntry& b) { return a.address == b.address; });
    map.entries.erase(map.entries.begin(), last.base());
    return true;
}

// Takes dnsmasq's expiry for every address that the map holds.
void foldLeaseFile(std::string_view leases, LeaseMap& map)
{
    std::vector<std::string_view> lines;
    orva::splitLines(leases, lines);
    orva::LeaseFields fields;
    orva::LeaseFields recordFields;
    std::string record;
    for (size_t i = 0; i < lines.size(); ++i) {
        const std::string_view line = orva::cText(lines[i]);
        orva::splitAtSpaces(line, fields);
        if (fields.count != 5) {
            const std::string_view shown = orva::firstBytes(orva::withoutLineEnd(line), kQuotedLineChars);
            LOG_WARN("Spliting failed on %s line %d, skip [buf=%.*s]", DHCPD_LEASE_FILE, static_cast<int>(i + 1),
                     static_cast<int>(shown.size()), shown.data());
            continue;
        }
        LeaseMapEntry* entry = findAddress(map, fields.field[2]);
        if (entry == nullptr || entry->recordLength == 0)
            continue;
        // As rebuildLeaseRecord(record, expiry): the record is text that this
        // update composed, without a NUL. It is copied out first, as the new
        // record goes to the end of the texts.
        record.assign(recordOf(map, *entry));
        orva::splitAtSpaces(record, recordFields);
        entry->recordAt = map.texts.size();
        entry->recordLength = appendRebuilt(map.texts, recordFields,
                                            static_cast<uint32_t>(orva::parseExpiryNumber(fields.field[0])));
    }
}

std::string renderLeaseMap(const LeaseMap& map, size_t sizeHint)
{
    std::string out;
    out.reserve(sizeHint + map.entries.size());
    for (const LeaseMapEntry& entry : map.entries) {
        if (entry.recordLength == 0)
            continue;
        const std::string_view record = recordOf(map, entry);
        out.append(record.data(), record.size());
        if (record.back() != '\n')
            out += '\n';
    }
    return out;
}

int updateLeaseLog(std::string* logOut)
{
    std::string leases;
    if (!orva::loadFile(DHCPD_LEASE_FILE, leases)) {
        LOG_ERROR("Can not open original DHCP lease file");
        return -1;
    }
    if (OLIBCFileExist(DHCPD_LEASE_LOG) != 1 && OLIBCFileTouch(DHCPD_LEASE_LOG) < 0) {
        LOG_ERROR("Failed to touch file %s", DHCPD_LEASE_LOG);
        return -1;
    }
    std::string log;
    if (!orva::loadFile(DHCPD_LEASE_LOG, log)) {
        LOG_ERROR("Failed to open %s", DHCPD_LEASE_LOG);
        LOG_ERROR("Failed to parse lease %s", DHCPD_LEASE_LOG);
        return -1;
    }
    LeaseMap map;
    if (!loadLeaseMap(log, map)) {
        LOG_ERROR("Failed to parse lease %s", DHCPD_LEASE_LOG);
        return -1;
    }
    foldLeaseFile(leases, map);
    leases.clear();
    leases.shrink_to_fit();

    std::string updated = renderLeaseMap(map, log.size());
    // A log that already reads so is left alone: same bytes, no needless write.
    if (updated != log && !orva::replaceFile(DHCPD_LEASE_LOG, updated)) {
        LOG_ERROR("Failed to open %s", DHCPD_LEASE_LOG);
        LOG_ERROR("Failed to save lease to %s", DHCPD_LEASE_LOG);
        return -1;
    }
    if (logOut != nullptr)
        *logOut = std::move(updated);
    return 0;
}

} // namespace

std::string rebuildLeaseRecord(const std::string& record, uint32_t expiry)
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
    const orva::LeaseLogLock lock;
    if (!lock.held()) {
        LOG_ERROR("Failed to lock %s", DHCPD_LEASE_LOG_LOCK);
        return -1;
    }
    return orva::updateLeaseLogHoldingLock();
}
