#include "lease_release.h"

#include "conf/dhcp_server_conf.h"
#include "conf/static_host_values.h"
#include "held_lease.h"
#include "lease_log_lock.h"
#include "lease_text.h"
#include "olibc.h"
#include "util/file_io.h"
#include "util/log.h"
#include "util/process_run.h"

#include <algorithm>
#include <chrono>
#include <thread>
#include <vector>

static constexpr const char* kLogUnit = "dhcp_lease";

namespace orva {

namespace {

// Debian's dnsmasq-utils; run by path, never looked up.
constexpr const char* kReleaseTool = "/usr/bin/dhcp_release";
constexpr const char* kRelease6Tool = "/usr/bin/dhcp_release6";
// dnsmasq rewrites its lease file as soon as it has handled the release,
// within milliseconds: the file is read again after 2, 4, 8 ... ms, then
// every 100 ms; one that still holds the lease after 3 s was not released.
constexpr int kReleaseWaitMillis = 3000;
constexpr int kFirstRecheckMillis = 2;
constexpr int kLongestRecheckMillis = 100;
// dhcp_release6 sends its release up to five times, a second apart, while
// no answer comes; one that runs far longer is stuck and is killed.
constexpr int kRelease6TimeoutMs = 10000;
// A DUID is a 2-byte type and at most 128 bytes more.
constexpr size_t kMaxDuidBytes = 130;

bool awaitRelease(const LeaseRecord& lease)
{
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(kReleaseWaitMillis);
    for (int pause = kFirstRecheckMillis;; pause = std::min(pause * 2, kLongestRecheckMillis)) {
        if (!heldLease(lease.ip, lease.ipv4).found)
            return true;
        if (std::chrono::steady_clock::now() >= deadline)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(pause));
    }
}

bool isDuidText(const std::string& text)
{
    return isHexClientIdText(text) && (text.size() + 1) / 3 <= kMaxDuidBytes;
}

bool isIaidText(const std::string& text)
{
    if (text.empty() || text.size() > 10 || text.find_first_not_of("0123456789") != std::string::npos)
        return false;
    return std::stoull(text) <= 0xffffffffULL;
}

ReleaseResult result(ReleaseStatus status, const std::string& desc)
{
    if (status != ReleaseStatus::Released)
        LOG_ERROR("%s", desc.c_str());
    return ReleaseResult{status, desc};
}

ReleaseResult released()
{
    return ReleaseResult{ReleaseStatus::Released, std::string()};
}

// dnsmasq ends only the lease of the client it holds the address for, which
// its own file names, whatever the log says.
ReleaseResult releaseIPv4(const LeaseRecord& lease, const HeldLease& held)
{
    const int status = OLIBCExec(kReleaseTool, lease.ifname.c_str(), lease.ip.c_str(), held.mac.c_str(),
                                 held.clientId.empty() ? nullptr : held.clientId.c_str());
    if (status != 0)
        return result(ReleaseStatus::Failed, "dhcp_release failed (status " + std::to_string(status) + ")");
    if (!awaitRelease(lease))
        return result(ReleaseStatus::Failed, "dnsmasq did not end the lease");
    return released();
}

// dhcp_release6 takes ten arguments, more than the platform's exec passes,
// so it is run directly. Its exit status has meant different things in
// different versions: whether the lease ended is read from dnsmasq's file.
ReleaseResult releaseIPv6(const LeaseRecord& lease, const HeldLease& held)
{
    // The values go to a tool that parses them without checking.
    if (!isDuidText(held.clientId))
        return result(ReleaseStatus::Failed, "dnsmasq's lease file holds no usable client DUID for " + lease.ip);
    if (!isDuidText(held.serverId))
        return result(ReleaseStatus::Failed, "dnsmasq's lease file holds no usable server DUID");
    if (!isIaidText(held.iaid))
        return result(ReleaseStatus::Failed, "dnsmasq's lease file holds no usable IAID for " + lease.ip);
    const ProcessResult run = runProcess({kRelease6Tool, "--iface", lease.ifname, "--client-id", held.clientId,
                                          "--server-id", held.serverId, "--iaid", held.iaid, "--ip", lease.ip},
                                         kRelease6TimeoutMs);
    if (run.status < 0)
        return result(ReleaseStatus::Failed, std::string("cannot run ") + kRelease6Tool);
    if (awaitRelease(lease))
        return released();
    if (run.timedOut)
        return result(ReleaseStatus::Failed, "dnsmasq did not end the lease: dhcp_release6 did not finish within " +
                                                 std::to_string(kRelease6TimeoutMs / 1000) + " s");
    const std::string said = oneLine(run.output);
    return result(ReleaseStatus::Failed, "dnsmasq did not end the lease (dhcp_release6 exit " +
                                             std::to_string(run.status) + (said.empty() ? "" : ": " + said) + ")");
}

// Every record of ip on ifname leaves the log, under the lock that its
// writers hold.
bool removeFromLog(const std::string& ifname, const std::string& ip)
{
    const LeaseLogLock lock(kLogUnit);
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

} // namespace

std::string unreleasableReason(const LeaseRecord& lease)
{
    // dhcp_release6 names the address in an IA_NA: dnsmasq finds no lease
    // of a temporary address by it.
    if (!lease.ipv4 && heldLease(lease.ip, false).temporary)
        return "a temporary IPv6 address cannot be released";
    return std::string();
}

ReleaseResult releaseRecord(const LeaseRecord& lease)
{
    const std::string reason = unreleasableReason(lease);
    if (!reason.empty())
        return result(ReleaseStatus::Refused, reason);
    const HeldLease held = heldLease(lease.ip, lease.ipv4);
    if (held.found) {
        ReleaseResult told = lease.ipv4 ? releaseIPv4(lease, held) : releaseIPv6(lease, held);
        if (told.status != ReleaseStatus::Released)
            return told;
    }
    // A lease that dnsmasq no longer holds (ended, or dnsmasq restarted
    // without it) only leaves the log.
    if (!removeFromLog(lease.ifname, lease.ip))
        return result(ReleaseStatus::Failed, "cannot remove the lease from the lease log");
    return released();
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
