#include "server_settings.h"

#include "config_lock.h"
#include "network_restart.h"
#include "olibc.h"
#include "revision.h"
#include "server_setting_table.h"
#include "subnet_files.h"
#include "subnet_members.h"
#include "subnet_set.h"
#include "switched_off.h"
#include "util/file_io.h"
#include "util/log.h"

#include <algorithm>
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

SwitchedOffRange rangeOf(const std::string& startip, const std::string& endip, const std::string& netmask)
{
    return SwitchedOffRange{startip, endip, netmask};
}

void remember(SwitchedOffRecord& record, const SwitchedOffRange& range)
{
    if (std::find(record.subnets.begin(), record.subnets.end(), range) == record.subnets.end())
        record.subnets.push_back(range);
}

// What switching the interface on again is to bring back: the subnets that
// serve now and those the request means to serve, and the PXE subnet when it
// serves now; added to what an earlier switch-off remembered (a second
// switch-off finds nothing serving and must not forget).
Outcome recordToKeep(const ServerSettings& settings, SwitchedOffRecord& record)
{
    record = loadSwitchedOff(settings.ifname).value_or(SwitchedOffRecord{});
    if (Outcome failed = forEachOrdinarySubnet(settings.ifname, "cannot get dhcp server config!",
                                               [&](DHCP_SERVER_CONF& conf, const std::string&) -> Outcome {
                                                   if (conf.iEnable == 1)
                                                       remember(record, rangeOf(conf.szStartIP, conf.szEndIP,
                                                                                conf.szNetmask));
                                                   return std::nullopt;
                                               }))
        return failed;
    for (const SubnetEntry& entry : settings.subnets) {
        if (!entry.pxe && entry.activated)
            remember(record, rangeOf(entry.startip, entry.endip, entry.netmask));
    }
    DHCP_PXE_SERVER_CONF pxe{};
    record.pxe = record.pxe || (hasSubnetConf(settings.ifname, DHCPD_PXE_TAG) && loadPxe(settings.ifname, pxe) &&
                                pxe.stConf.iEnable == 1);
    return std::nullopt;
}

// "enable" false: every existing subnet of the interface is taken out of
// service and the service restarts before the new list is written. The
// record of what served goes in with the switch-off.
Outcome switchOffFirst(const ServerSettings& settings)
{
    ConfChange change;
    SwitchedOffRecord record;
    if (Outcome failed = recordToKeep(settings, record))
        return failed;
    if (Outcome failed = switchOffOrdinarySubnets(change, settings.ifname))
        return failed;
    if (Outcome failed = switchOffPxeSubnet(change, settings.ifname))
        return failed;
    change.write(switchedOffPath(settings.ifname), formatSwitchedOff(record));
    return commitAndRestart(change, switchOffWriteFailed);
}

// "enable" true after a switch-off: each entry whose range served before
// goes on again, and so does the PXE subnet that served. The page shows a
// switched-off interface's subnets as off and sends them so.
ServerSettings withRestored(const ServerSettings& settings, const SwitchedOffRecord& record)
{
    ServerSettings restored = settings;
    for (SubnetEntry& entry : restored.subnets) {
        const SwitchedOffRange range = rangeOf(entry.startip, entry.endip, entry.netmask);
        if (entry.pxe ? record.pxe
                      : std::find(record.subnets.begin(), record.subnets.end(), range) != record.subnets.end())
            entry.activated = true;
    }
    return restored;
}

bool switchesOnAgain(const ServerSettings& settings, const std::optional<SwitchedOffRecord>& record)
{
    return settings.enableGiven && settings.enable && record.has_value();
}

// A PXE subnet that served before the switch-off and that the request does
// not name goes on as it was.
Outcome restorePxe(ConfChange& change, const ServerSettings& settings, const SwitchedOffRecord& record)
{
    const bool named = std::any_of(settings.subnets.begin(), settings.subnets.end(),
                                   [](const SubnetEntry& e) { return e.pxe; });
    if (!record.pxe || named || !hasSubnetConf(settings.ifname, DHCPD_PXE_TAG))
        return std::nullopt;
    DHCP_PXE_SERVER_CONF pxe{};
    if (!loadPxe(settings.ifname, pxe)) {
        LOG_ERROR("Cannot read pxe setting on %s", settings.ifname.c_str());
        return operationFailed("cannot read pxe setting");
    }
    storePxe(change, pxe, true);
    return std::nullopt;
}

// A subnet's record with the members that all subnets of the interface
// share, as the setting table writes them.
DHCP_SERVER_CONF withShared(const DHCP_SERVER_CONF& conf, const ServerSettings& settings)
{
    ServerFragment fragment;
    fragment.conf = conf;
    writeFragment(settings, serverSettingRows(1), fragment);
    return fragment.conf;
}

DHCP_SERVER_CONF sharedSettings(const ServerSettings& settings)
{
    if (settings.leaseMinutes != 0 && settings.leaseMinutes * 60 < kMinServedLeaseSeconds)
        LOG_WARN("leasetime %d is stored as %d minutes, the shortest lease dnsmasq serves", settings.leaseMinutes,
                 kMinServedLeaseSeconds / 60);
    DHCP_SERVER_CONF shared{};
    copyText(shared.szIfName, sizeof(shared.szIfName), settings.ifname);
    return withShared(shared, settings);
}

// The PXE subnet takes the new shared settings and the entry's switch; it
// keeps its own range, netmask, gateway and boot loader.
Outcome planPxeSubnet(ConfChange& change, const ServerSettings& settings, bool on)
{
    DHCP_PXE_SERVER_CONF pxe{};
    if (!loadPxe(settings.ifname, pxe)) {
        LOG_ERROR("Cannot read pxe setting on %s", settings.ifname.c_str());
        return operationFailed("cannot read pxe setting");
    }
    LOG_ERROR("%s", pxe.szBootLoader);
    pxe.stConf = withShared(pxe.stConf, settings);
    storePxe(change, pxe, on);
    return std::nullopt;
}

DHCP_SERVER_CONF ordinarySubnet(const DHCP_SERVER_CONF& shared, const SubnetEntry& entry, const std::string& tag)
{
    DHCP_SERVER_CONF subnet = shared;
    for (const SubnetAddressMember& m : kSubnetAddressMembers)
        copyText(subnet.*m.stored, sizeof(subnet.*m.stored), entry.*m.field);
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
            if (Outcome failed = planPxeSubnet(change, settings, entry.activated && !off))
                return failed;
            continue;
        }
        DHCP_SERVER_CONF subnet = ordinarySubnet(shared, entry, ordinaryTag(settings.ifname.c_str(), nextIndex));
        storeOrdinarySubnet(change, subnet, entry.activated && !off);
        ++nextIndex;
    }
    pruneOrdinarySubnets(change, settings.ifname, nextIndex);
    if (settings.version > 1)
        planServerFragment(change, settings);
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
    return settings.enableGiven && !settings.enable;
}

Outcome storeServerSettings(const ServerSettings& settings)
{
    const ConfigLock lock;
    if (!lock.held())
        return configLockFailure();
    if (Outcome stale = checkRevision(Revised::ServerSettings, settings.ifname, settings.revision))
        return stale;
    if (switchesOff(settings)) {
        if (Outcome failed = switchOffFirst(settings))
            return failed;
        ConfChange change;
        if (Outcome failed = planSettings(change, settings))
            return failed;
        return commitAndRestart(change, writeFailed);
    }
    // Any other set ends the switch-off: "enable" true brings back what it
    // remembered, a set without "enable" leaves each subnet to its entry.
    const std::optional<SwitchedOffRecord> record = loadSwitchedOff(settings.ifname);
    const bool switchesOn = switchesOnAgain(settings, record);
    const ServerSettings planned = switchesOn ? withRestored(settings, *record) : settings;
    ConfChange change;
    if (Outcome failed = planSettings(change, planned))
        return failed;
    if (switchesOn) {
        if (Outcome failed = restorePxe(change, planned, *record))
            return failed;
    }
    if (record)
        change.remove(switchedOffPath(settings.ifname));
    return commitAndRestart(change, writeFailed);
}

ServerSettings settingsToServe(const ServerSettings& settings)
{
    const std::optional<SwitchedOffRecord> record = loadSwitchedOff(settings.ifname);
    return switchesOnAgain(settings, record) ? withRestored(settings, *record) : settings;
}

} // namespace orva
