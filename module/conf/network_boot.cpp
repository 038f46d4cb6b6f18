#include "network_boot.h"

#include "config_lock.h"
#include "revision.h"
#include "interfaces.h"
#include "network_restart.h"
#include "server_setting_table.h"
#include "subnet_files.h"
#include "subnet_set.h"
#include "util/file_io.h"
#include "util/log.h"

static constexpr const char* kLogUnit = "dhcp_base";

namespace orva {

namespace {

// "enable" false: the interface's own PXE subnet, when it has one, is kept
// with its boot lines and only marked off.
Outcome switchOffNamedPxe(ConfChange& change, const std::string& ifname)
{
    if (ifname.empty() || !hasSubnetConf(ifname, DHCPD_PXE_TAG))
        return std::nullopt;
    DHCP_PXE_SERVER_CONF conf{};
    if (!loadPxe(ifname, conf)) {
        LOG_ERROR("Cannot get dhcp server config on interface:%s", ifname.c_str());
        return operationFailed("cannot get dhcp pxe server config");
    }
    storePxe(change, conf, false);
    return std::nullopt;
}

// The members shared by the interface's subnets (lease time, domain and
// secondary DNS server) come from its first ordinary subnet (behind a gap
// too), so that boot clients get what the others get; a range without a
// lease time was given dnsmasq's when the pair was read.
Outcome copySharedSettings(const std::string& ifname, DHCP_SERVER_CONF& pxe)
{
    const std::string tag = firstOrdinaryTag(ifname);
    if (!hasSubnetConf(ifname, tag)) {
        copySharedMembers(nullptr, pxe);
        return std::nullopt;
    }
    DHCP_SERVER_CONF first{};
    if (ORVADHCPGetDhcpServerConf(tag.c_str(), ifname.c_str(), &first) == 0) {
        LOG_ERROR("Cannot read Global setting on %s %s", ifname.c_str(), tag.c_str());
        return operationFailed("cannot read global setting");
    }
    copySharedMembers(&first, pxe);
    return std::nullopt;
}

// The boot clients' DNS server becomes the DNS server of every ordinary
// subnet of the interface; a subnet that is off keeps its .conf (only its
// .info is rewritten).
Outcome pushDnsToOrdinarySubnets(ConfChange& change, const std::string& ifname, const std::string& dns)
{
    return forEachOrdinarySubnet(ifname, "cannot get dhcp server config",
                                 [&](DHCP_SERVER_CONF& conf, const std::string&) -> Outcome {
                                     copyText(conf.szPDNS, sizeof(conf.szPDNS), dns);
                                     storeSubnet(change, conf, conf.iEnable != 0);
                                     return std::nullopt;
                                 });
}

Outcome switchOnNamedPxe(ConfChange& change, const NetworkBootRequest& req)
{
    DHCP_PXE_SERVER_CONF conf{};
    if (Outcome failed = copySharedSettings(req.ifname, conf.stConf))
        return failed;
    copyText(conf.szBootLoader, sizeof(conf.szBootLoader), req.bootloader);
    copyText(conf.stConf.szIfName, sizeof(conf.stConf.szIfName), req.ifname);
    copyText(conf.stConf.szStartIP, sizeof(conf.stConf.szStartIP), req.startip);
    copyText(conf.stConf.szEndIP, sizeof(conf.stConf.szEndIP), req.endip);
    copyText(conf.stConf.szNetmask, sizeof(conf.stConf.szNetmask), req.netmask);
    copyText(conf.stConf.szGateway, sizeof(conf.stConf.szGateway), req.gateway);
    copyText(conf.stConf.szTag, sizeof(conf.stConf.szTag), DHCPD_PXE_TAG);
    copyText(conf.stConf.szPDNS, sizeof(conf.stConf.szPDNS), req.dns);
    storePxe(change, conf, true);
    return pushDnsToOrdinarySubnets(change, req.ifname, req.dns);
}

// Every other interface that may serve network boot and has PXE files is
// marked off; an interface without them is passed over.
void switchOffOtherPxe(ConfChange& change, const std::vector<std::string>& interfaces, const std::string& ifname)
{
    for (const std::string& other : interfaces) {
        if (!isPXEIfType(other) || other == ifname)
            continue;
        DHCP_PXE_SERVER_CONF conf{};
        if (!loadPxe(other, conf)) {
            LOG_ERROR("Cannot read pxe setting on %s", other.c_str());
            continue;
        }
        storePxe(change, conf, false);
    }
}

// What a failed write replies: the named interface's PXE pair, another
// interface's, or an ordinary subnet.
ErrorReply writeFailed(const std::string& ifname, const std::string& path)
{
    LOG_ERROR("Write DHCP Server Config Files failed!");
    const std::string ownPxe = DHCPD_FILE_PREFIX "-" + ifname + "-" DHCPD_PXE_TAG ".";
    const bool pxe = path.size() >= 9 && path.compare(path.size() - 9, 4, "-pxe") == 0;
    if (pxe && path.compare(0, ownPxe.size(), ownPxe) == 0)
        return operationFailed("write dhcp pxe server config files failed");
    if (pxe)
        return operationFailed("write original dhcp pxe server config files failed");
    return operationFailed("write dhcp server config files failed");
}

} // namespace

Outcome setNetworkBoot(const NetworkBootRequest& request, const std::vector<std::string>& interfaces)
{
    const ConfigLock lock;
    if (!lock.held())
        return configLockFailure();
    if (Outcome stale = checkRevision(Revised::NetworkBoot, request.ifname, request.revision))
        return stale;
    ConfChange change;
    if (Outcome failed = request.enable ? switchOnNamedPxe(change, request)
                                        : switchOffNamedPxe(change, request.ifname))
        return failed;
    switchOffOtherPxe(change, interfaces, request.ifname);
    return commitAndRestart(change, [&](const std::string& path) { return writeFailed(request.ifname, path); });
}

} // namespace orva
