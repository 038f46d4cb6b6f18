#include "lease_release.h"

#include "conf/dhcp_server_conf.h"
#include "lease_log_lock.h"
#include "lease_text.h"
#include "olibc.h"
#include "util/file_io.h"
#include "util/log.h"

#include <chrono>
#include <thread>
#include <vector>

static constexpr const char* kLogUnit = "dhcp_lease";

namespace orva {

namespace {

// Debian's dnsmasq-utils; run by path, never looked up.
constexpr const char* kReleaseTool = "/usr/bin/dhcp_release";
// dnsmasq rewrites its lease file as soon as it has handled the release; a
// file that still holds the lease after this long was not released.
constexpr int kReleaseWaitTenths = 30;

struct DnsmasqLease {
    bool found = false;
    std::string mac;
    std::string clientId; // "" when dnsmasq stored none ("*")
};

// The IPv4 lease of ip in dnsmasq's own lease file: "EXPIRY MAC IP HOSTNAME CLID".
DnsmasqLease dnsmasqLease(const std::string& ip)
{
    DnsmasqLease out;
    std::string content;
    if (!loadFile(DHCPD_LEASE_FILE, content))
        return out;
    std::vector<std::string_view> lines;
    splitLines(content, lines);
    for (const std::string_view line : lines) {
        LeaseFields fields;
        splitAtSpaces(withoutLineEnd(line), fields);
        if (fields.count >= 3 && fields.field[0] == "duid")
            break; // the IPv6 leases follow
        if (fields.count < 5 || fields.field[2] != ip)
            continue;
        out.found = true;
        out.mac = std::string(fields.field[1]);
        if (fields.field[4] != "*")
            out.clientId = std::string(fields.field[4]);
        return out;
    }
    return out;
}

bool awaitRelease(const std::string& ip)
{
    for (int tenth = 0; tenth <= kReleaseWaitTenths; ++tenth) {
        if (!dnsmasqLease(ip).found)
            return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    return false;
}

// Every record of ip on ifname leaves the log, under the lock that its
// writers hold.
bool removeFromLog(const std::string& ifname, const std::string& ip)
{
    const LeaseLogLock lock;
    if (!lock.held())
        return false;
    std::string content;
    if (!loadFile(DHCPD_LEASE_LOG, content))
        return false;
    std::vector<std::string_view> lines;
    splitLines(content, lines);
    std::string kept;
    bool removed = false;
    for (const std::string_view line : lines) {
        const std::vector<LeaseRecord> record = parseLeaseRecords(line);
        if (!record.empty() && record[0].ifname == ifname && record[0].ip == ip) {
            removed = true;
            continue;
        }
        kept.append(line.data(), line.size());
    }
    return !removed || replaceFile(DHCPD_LEASE_LOG, kept);
}

ReleaseResult result(ReleaseStatus status, const std::string& desc)
{
    if (status != ReleaseStatus::Released)
        LOG_ERROR("%s", desc.c_str());
    return ReleaseResult{status, desc};
}

} // namespace

std::string unreleasableReason(const LeaseRecord& lease)
{
    return lease.ipv4 ? std::string() : "only IPv4 leases can be released";
}

ReleaseResult releaseRecord(const LeaseRecord& lease)
{
    const std::string reason = unreleasableReason(lease);
    if (!reason.empty())
        return result(ReleaseStatus::Refused, reason);
    const DnsmasqLease held = dnsmasqLease(lease.ip);
    if (held.found) {
        // dnsmasq ends only the lease of the client it holds the address
        // for, which its own file names, whatever the log says.
        const int status = OLIBCExec(kReleaseTool, lease.ifname.c_str(), lease.ip.c_str(), held.mac.c_str(),
                                     held.clientId.empty() ? nullptr : held.clientId.c_str());
        if (status != 0)
            return result(ReleaseStatus::Failed, "dhcp_release failed (status " + std::to_string(status) + ")");
        if (!awaitRelease(lease.ip))
            return result(ReleaseStatus::Failed, "dnsmasq did not end the lease");
    }
    // A lease that dnsmasq no longer holds (ended, or dnsmasq restarted
    // without it) only leaves the log.
    if (!removeFromLog(lease.ifname, lease.ip))
        return result(ReleaseStatus::Failed, "cannot remove the lease from the lease log");
    return ReleaseResult{ReleaseStatus::Released, std::string()};
}

ReleaseResult releaseLease(const std::string& ifname, const std::string& ip)
{
    std::vector<LeaseRecord> leases;
    const char* failure = nullptr;
    if (!refreshedLeaseRecords(leases, &failure))
        return result(ReleaseStatus::Failed, failure);
    const LeaseRecord* lease = findLease(leases, ifname, ip);
    if (lease == nullptr)
        return result(ReleaseStatus::Refused, "no lease of " + ip + " on " + ifname);
    return releaseRecord(*lease);
}

} // namespace orva
