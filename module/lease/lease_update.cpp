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
#include <new>
#include <vector>

static constexpr const char* kLogUnit = "orvadhcp_update_lease";

namespace {

// A record is composed in a buffer of 1024 bytes.
constexpr size_t kRecordMaxChars = 1023;
// Log lines quote at most this much of a damaged line.
constexpr int kQuotedLineChars = 1023;

// One line of the log as loaded: its address (field 3), the rebuilt record
// and its place in the file, so that the later of two lines wins.
struct LeaseMapEntry {
    std::string_view address;
    std::string record;
    size_t order;
};

// The lease map: entries in byte order of address, one per address.
using LeaseMap = std::vector<LeaseMapEntry>;

std::string canonicalRecord(const std::vector<std::string_view>& fields, uint32_t expiry)
{
    const bool shortForm = fields.size() == 4;
    const std::string_view hostName = shortForm ? std::string_view() : fields[3];
    const std::string_view ifName = shortForm ? fields[3] : fields[4];
    std::string record = std::to_string(expiry);
    record.reserve(record.size() + fields[1].size() + fields[2].size() + hostName.size() + ifName.size() + 4);
    for (const std::string_view part : {fields[1], fields[2], hostName, ifName}) {
        record += ' ';
        record.append(part.data(), part.size());
    }
    if (record.size() > kRecordMaxChars)
        record.resize(kRecordMaxChars);
    return record;
}

// rebuildLeaseRecord on a text that is already split.
std::string rebuildFromFields(const std::vector<std::string_view>& fields, uint32_t expiry)
{
    if (fields.size() != 4 && fields.size() != 5) {
        LOG_ERROR("FILE dhcpd-lease.log be destroied.");
        return std::string();
    }
    return canonicalRecord(fields, expiry);
}

LeaseMap::iterator findAddress(LeaseMap& map, std::string_view address)
{
    const auto it = std::lower_bound(map.begin(), map.end(), address,
                                     [](const LeaseMapEntry& e, std::string_view a) { return e.address < a; });
    return it != map.end() && it->address == address ? it : map.end();
}

// Loads the log's lines into the map. False when a line yields no fields.
bool loadLeaseMap(std::string_view log, LeaseMap& map)
{
    std::vector<std::string_view> lines;
    orva::splitLines(log, lines);
    std::vector<std::string_view> fields;
    map.reserve(lines.size());
    for (size_t i = 0; i < lines.size(); ++i) {
        const std::string_view line = orva::cText(lines[i]);
        orva::splitAtSpaces(line, fields);
        if (fields.empty()) {
            LOG_ERROR("Parsing record error![ %.*s ]", static_cast<int>(line.size()), line.data());
            return false;
        }
        const uint32_t expiry = static_cast<uint32_t>(orva::parseExpiryNumber(fields[0]));
        std::string record = rebuildFromFields(fields, expiry);
        // One or two fields name no address.
        if (fields.size() >= 3)
            map.push_back({fields[2], std::move(record), i});
    }
    // The later line of an address replaces the earlier one, even when it is
    // damaged and its record empty.
    std::sort(map.begin(), map.end(), [](const LeaseMapEntry& a, const LeaseMapEntry& b) {
        return a.address != b.address ? a.address < b.address : a.order < b.order;
    });
    const auto last = std::unique(map.rbegin(), map.rend(), [](const LeaseMapEntry& a, const LeaseMapEntry& b) {
        return a.address == b.address;
    });
    map.erase(map.begin(), last.base());
    return true;
}

// Takes dnsmasq's expiry for every address that the map holds.
void foldLeaseFile(std::string_view leases, LeaseMap& map)
{
    std::vector<std::string_view> lines;
    orva::splitLines(leases, lines);
    std::vector<std::string_view> fields;
    for (size_t i = 0; i < lines.size(); ++i) {
        const std::string_view line = orva::cText(lines[i]);
        orva::splitAtSpaces(line, fields);
        if (fields.size() != 5) {
            const std::string_view shown = orva::firstBytes(orva::withoutLineEnd(line), kQuotedLineChars);
            LOG_WARN("Spliting failed on %s line %d, skip [buf=%.*s]", DHCPD_LEASE_FILE, static_cast<int>(i + 1),
                     static_cast<int>(shown.size()), shown.data());
            continue;
        }
        const auto entry = findAddress(map, fields[2]);
        if (entry == map.end())
            continue;
        entry->record = rebuildLeaseRecord(entry->record, static_cast<uint32_t>(orva::parseExpiryNumber(fields[0])));
    }
}

std::string renderLeaseMap(const LeaseMap& map, size_t sizeHint)
{
    std::string out;
    out.reserve(sizeHint + map.size());
    for (const LeaseMapEntry& entry : map) {
        if (entry.record.empty())
            continue;
        out += entry.record;
        if (out.back() != '\n')
            out += '\n';
    }
    return out;
}

int updateLeaseLog()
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

    const std::string updated = renderLeaseMap(map, log.size());
    // A log that already reads so is left alone: same bytes, no needless write.
    if (updated == log)
        return 0;
    if (!orva::replaceFile(DHCPD_LEASE_LOG, updated)) {
        LOG_ERROR("Failed to open %s", DHCPD_LEASE_LOG);
        LOG_ERROR("Failed to save lease to %s", DHCPD_LEASE_LOG);
        return -1;
    }
    return 0;
}

} // namespace

std::string rebuildLeaseRecord(const std::string& record, uint32_t expiry)
{
    if (record.empty())
        return std::string();
    try {
        const std::string_view text = orva::cText(record);
        std::vector<std::string_view> fields;
        orva::splitAtSpaces(text, fields);
        if (fields.empty()) {
            LOG_ERROR("Parsing record error![ %.*s ]", static_cast<int>(text.size()), text.data());
            return std::string();
        }
        return rebuildFromFields(fields, expiry);
    } catch (const std::bad_alloc&) {
        LOG_ERROR("Failed to alloc memory.");
        return std::string();
    }
}

namespace orva {

int updateLeaseLogHoldingLock()
{
    try {
        return updateLeaseLog();
    } catch (const std::bad_alloc&) {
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
