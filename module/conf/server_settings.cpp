#include "server_settings.h"

#include "config_lock.h"
#include "network_restart.h"
#include "olibc.h"
#include "subnet_files.h"
#include "subnet_set.h"
#include "util/file_io.h"
#include "util/log.h"

#include <unistd.h>

static constexpr const char* kLogUnit = "dhcp_base";

namespace orva {

namespace {

constexpr const char* kQuotedFormat = "%s=\"%s\"\n";

// The platform's settings file with "pxeenable" set to "no", as its own
// key/value writer leaves it: the writer works on a copy beside the file,
// whose content the change then carries.
Outcome planPxeEnableOff(ConfChange& change)
{
    const std::string scratch = "/etc/.orva-tmp-orvainfo.conf-" + std::to_string(getpid());
    const std::optional<std::string> current = readConfFile(ORVA_INFO_CONF);
    const std::string real = resolvePath(scratch.c_str());
    bool ok = !real.empty() && (!current || replaceFile(scratch.c_str(), *current));
    ok = ok && OLIBCFileSetKeyValue(scratch.c_str(), "pxeenable", "no", kQuotedFormat) >= 0;
    const std::optional<std::string> updated = ok ? readConfFile(scratch) : std::nullopt;
    if (!real.empty())
        unlink(real.c_str());
    if (!updated) {
        LOG_ERROR("Failed to set pxeenable of orvainfo.conf. ");
        return operationFailed("failed to set pxeenable of orvainfo.conf!");
    }
    change.write(ORVA_INFO_CONF, *updated);
    return std::nullopt;
}

// The PXE pair switched off; when network boot was on for this interface,
// the platform's switch for it goes off too.
Outcome switchOffPxeSubnet(ConfChange& change, const std::string& ifname)
{
    if (!hasSubnetConf(ifname, DHCPD_PXE_TAG))
        return std::nullopt;
    DHCP_PXE_SERVER_CONF pxe{};
    if (!loadPxe(ifname, pxe)) {
        LOG_ERROR("Cannot get dhcp server config on interface:%s", ifname.c_str());
        return operationFailed("cannot get dhcp pxe server config!");
    }
    if (pxe.stConf.iEnable == 1) {
        if (Outcome failed = planPxeEnableOff(change))
            return failed;
    }
    storePxe(change, pxe, false);
    return std::nullopt;
}

bool isPxePath(const std::string& path)
{
    const std::string tail = "-" DHCPD_PXE_TAG ".info";
    return path.size() >= tail.size() && path.compare(path.size() - tail.size(), 4, tail, 0, 4) == 0;
}

// What a failed write of the switch-off pass replies: the file tells which.
ErrorReply switchOffWriteFailed(const std::string& path)
{
    if (path == ORVA_INFO_CONF) {
        LOG_ERROR("Failed to set pxeenable of orvainfo.conf. ");
        return operationFailed("failed to set pxeenable of orvainfo.conf!");
    }
    LOG_ERROR("Write DHCP Server Config Files failed!");
    if (isPxePath(path))
        return operationFailed("set dhcp pxe server config failed!");
    return operationFailed("set dhcp server config failed!");
}

// "enable" false: every existing subnet of the interface is taken out of
// service and the service restarts before the new list is written.
Outcome switchOffFirst(const std::string& ifname)
{
    ConfChange change;
    if (Outcome failed = switchOffOrdinarySubnets(change, ifname))
        return failed;
    if (Outcome failed = switchOffPxeSubnet(change, ifname))
        return failed;
    return commitAndRestart(change, switchOffWriteFailed);
}

// The members that all subnets of the interface share.
DHCP_SERVER_CONF sharedSettings(const ServerSettings& settings)
{
    DHCP_SERVER_CONF shared{};
    shared.iLeaseTime = settings.leaseMinutes != 0 ? settings.leaseMinutes * 60 : kDefaultLeaseSeconds;
    if (shared.iLeaseTime < kMinServedLeaseSeconds) {
        LOG_WARN("leasetime %d is stored as %d minutes, the shortest lease dnsmasq serves", settings.leaseMinutes,
                 kMinServedLeaseSeconds / 60);
        shared.iLeaseTime = kMinServedLeaseSeconds;
    }
    copyText(shared.szIfName, sizeof(shared.szIfName), settings.ifname);
    copyText(shared.szDomain, sizeof(shared.szDomain), settings.domain);
    copyText(shared.szPDNS, sizeof(shared.szPDNS), settings.pdns);
    copyText(shared.szSDNS, sizeof(shared.szSDNS), settings.sdns);
    return shared;
}

// The PXE subnet takes the new shared settings and the entry's switch; it
// keeps its own range, netmask, gateway and boot loader.
Outcome planPxeSubnet(ConfChange& change, const std::string& ifname, const DHCP_SERVER_CONF& shared, bool on)
{
    DHCP_PXE_SERVER_CONF pxe{};
    if (!loadPxe(ifname, pxe)) {
        LOG_ERROR("Cannot read pxe setting on %s", ifname.c_str());
        return operationFailed("cannot read pxe setting");
    }
    LOG_ERROR("%s", pxe.szBootLoader);
    copyText(pxe.stConf.szPDNS, sizeof(pxe.stConf.szPDNS), shared.szPDNS);
    copyText(pxe.stConf.szSDNS, sizeof(pxe.stConf.szSDNS), shared.szSDNS);
    copyText(pxe.stConf.szDomain, sizeof(pxe.stConf.szDomain), shared.szDomain);
    pxe.stConf.iLeaseTime = shared.iLeaseTime;
    storePxe(change, pxe, on);
    return std::nullopt;
}

DHCP_SERVER_CONF ordinarySubnet(const DHCP_SERVER_CONF& shared, const SubnetEntry& entry, const std::string& tag)
{
    DHCP_SERVER_CONF subnet = shared;
    copyText(subnet.szStartIP, sizeof(subnet.szStartIP), entry.startip);
    copyText(subnet.szEndIP, sizeof(subnet.szEndIP), entry.endip);
    copyText(subnet.szNetmask, sizeof(subnet.szNetmask), entry.netmask);
    copyText(subnet.szGateway, sizeof(subnet.szGateway), entry.gateway);
    copyText(subnet.szTag, sizeof(subnet.szTag), tag);
    return subnet;
}

// Plans the list in request order: the ordinary subnets take the indexes
// 0, 1, ... and the PXE entry, wherever it stands, rewrites the PXE pair.
// With "enable" false every .info ends saying "no".
Outcome planSettings(ConfChange& change, const ServerSettings& settings)
{
    const bool off = switchesOff(settings);
    const DHCP_SERVER_CONF shared = sharedSettings(settings);
    int nextIndex = 0;
    for (const SubnetEntry& entry : settings.subnets) {
        if (entry.pxe) {
            if (Outcome failed = planPxeSubnet(change, settings.ifname, shared, entry.activated && !off))
                return failed;
            continue;
        }
        DHCP_SERVER_CONF subnet = ordinarySubnet(shared, entry, ordinaryTag(settings.ifname.c_str(), nextIndex));
        storeOrdinarySubnet(change, subnet, entry.activated && !off);
        ++nextIndex;
    }
    pruneOrdinarySubnets(change, settings.ifname, nextIndex);
    if (off && hasSubnetConf(settings.ifname, DHCPD_PXE_TAG))
        change.write(subnetInfoPath(settings.ifname.c_str(), DHCPD_PXE_TAG), formatEnableInfo(false));
    return std::nullopt;
}

ErrorReply writeFailed(const std::string& path)
{
    LOG_ERROR("Write DHCP Server Config Files failed!");
    if (isPxePath(path))
        return operationFailed("write DHCP PXE Server Config Files failed");
    return operationFailed("write DHCP Server Config Files failed");
}

} // namespace

bool switchesOff(const ServerSettings& settings)
{
    return settings.enable.has_value() && !*settings.enable;
}

Outcome storeServerSettings(const ServerSettings& settings)
{
    const ConfigLock lock;
    if (!lock.held())
        return configLockFailure();
    if (switchesOff(settings)) {
        if (Outcome failed = switchOffFirst(settings.ifname))
            return failed;
    }
    ConfChange change;
    if (Outcome failed = planSettings(change, settings))
        return failed;
    return commitAndRestart(change, writeFailed);
}

} // namespace orva
