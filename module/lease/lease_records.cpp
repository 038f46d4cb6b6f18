/*
 * Turns lease-log text into typed records and looks one up among them. Callers get the log either
 * refreshed through the shared lease view, which can fail with a reason, or as it stands on disk,
 * where a failed load just gives an empty list.
 */
#include "lease_records.h"

#include "conf/dhcp_server_conf.h"
#include "conf/dnsmasq_values.h"
#include "held_lease.h"
#include "lease_log.h"
#include "lease_view.h"
#include "lease_text.h"
#include "util/file_io.h"

#include <cstdlib>

namespace orva {

// On false, r may already be partly filled, so callers must discard it.
bool readLeaseRecord(std::string_view line, LeaseRecord& r)
{
    LeaseFields fields;
    splitAtSpaces(withoutLineEnd(cText(line)), fields);
    if (fields.count != 4 && fields.count != 5)
        return false;
    const bool shortForm = fields.count == 4;
    r.expiry = strtoll(std::string(fields.field[0]).c_str(), nullptr, 10);
    r.client = std::string(fields.field[1]);
    r.ip = std::string(fields.field[2]);
    r.hostname = shortForm ? std::string() : std::string(fields.field[3]);
    if (r.hostname == "*")
        r.hostname.clear();
    r.ifname = std::string(fields.field[shortForm ? 3 : 4]);
    r.ipv4 = parseIPv4(r.ip, r.address);
    return !r.client.empty() && !r.ip.empty() && !r.ifname.empty();
}

std::vector<LeaseRecord> parseLeaseRecords(std::string_view log)
{
    std::vector<std::string_view> lines;
    splitLines(log, lines);
    std::vector<LeaseRecord> out;
    out.reserve(lines.size());
    for (const std::string_view line : lines) {
        LeaseRecord r;
        if (readLeaseRecord(line, r))
            out.push_back(std::move(r));
    }
    return out;
}

bool refreshedLeaseRecords(std::vector<LeaseRecord>& out, const char** failure)
{
    std::shared_ptr<const LeaseView> view;
    if (!refreshedLeaseView(view, failure))
        return false;
    // Copied, not moved: the view is const and shared with other holders.
    out = view->records;
    return true;
}

std::vector<LeaseRecord> storedLeaseRecords()
{
    std::string log;
    if (!loadFile(DHCPD_LEASE_LOG, log))
        return {};
    return recordsOfLogText(log);
}

// The first match wins; the pointer goes into leases and dies when that vector changes.
const LeaseRecord* findLease(const std::vector<LeaseRecord>& leases, const std::string& ifname, const std::string& ip)
{
    for (const LeaseRecord& r : leases) {
        // An IPv6 address has more than one spelling.
        if (r.ifname == ifname && (r.ip == ip || (!r.ipv4 && sameIPv6(ip, r.ip))))
            return &r;
    }
    return nullptr;
}

} // namespace orva
