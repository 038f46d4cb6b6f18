#include "server_settings.h"

#include "activation.h"
#include "olibc.h"
#include "subnet_files.h"
#include "subnet_set.h"
#include "util/file_io.h"
#include "util/log.h"

static constexpr const char* kLogUnit = "dhcp_base";

namespace orva {

namespace {

// The PXE pair is written back disabled; when network boot was on for this
// interface, the platform's switch for it goes off first.
Outcome switchOffPxeSubnet(const std::string& ifname)
{
    if (!hasSubnetConf(ifname, DHCPD_PXE_TAG))
        return std::nullopt;
    DHCP_PXE_SERVER_CONF pxe{};
    if (!loadPxe(ifname, pxe)) {
        LOG_ERROR("Cannot get dhcp server config on interface:%s", ifname.c_str());
        return operationFailed("cannot get dhcp pxe server config!");
    }
    if (pxe.stConf.iEnable == 1 && OLIBCFileSetKeyValue(ORVA_INFO_CONF, "pxeenable", "no", "%s=\"%s\"\n") < 0) {
        LOG_ERROR("Failed to set pxeenable of orvainfo.conf. ");
        return operationFailed("failed to set pxeenable of orvainfo.conf!");
    }
    if (!storePxe(pxe, false))
        return operationFailed("set dhcp pxe server config failed!");
    return std::nullopt;
}

// Every existing subnet of the interface is taken out of service and the
// service restarts before the new list is written. An error ends the pass but
// not the request.
Outcome switchOffFirst(const std::string& ifname)
{
    Outcome error;
    if (ifname.empty())
        error = badRequest("no interface name!", "WRONG interface name!");
    if (!error)
        error = switchOffOrdinarySubnets(ifname);
    if (!error)
        error = switchOffPxeSubnet(ifname);
    restartDHCPServer();
    return error;
}

// The members that all subnets of the interface share.
DHCP_SERVER_CONF sharedSettings(const ServerSettings& settings)
{
    DHCP_SERVER_CONF shared{};
    shared.iLeaseTime = settings.leaseMinutes * 60;
    copyText(shared.szIfName, sizeof(shared.szIfName), settings.ifname);
    copyText(shared.szDomain, sizeof(shared.szDomain), settings.domain);
    copyText(shared.szPDNS, sizeof(shared.szPDNS), settings.pdns);
    copyText(shared.szSDNS, sizeof(shared.szSDNS), settings.sdns);
    return shared;
}

// The PXE subnet takes the new shared settings and the entry's switch; it
// keeps its own range, netmask, gateway and boot loader.
Outcome writePxeSubnet(const std::string& ifname, const DHCP_SERVER_CONF& shared, bool activated)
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
    if (!storePxe(pxe, activated)) {
        LOG_ERROR("Write DHCP Server Config Files failed!");
        return operationFailed("write DHCP PXE Server Config Files failed");
    }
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

// Writes the list in request order: the ordinary subnets take the indexes
// 0, 1, ... and the PXE entry, wherever it stands, rewrites the PXE pair.
// Yields the first unused ordinary index, or the error that stopped it.
Outcome writeSubnets(const ServerSettings& settings, int& nextIndex)
{
    const DHCP_SERVER_CONF shared = sharedSettings(settings);
    nextIndex = 0;
    for (const SubnetEntry& entry : settings.subnets) {
        if (entry.pxe) {
            if (Outcome failed = writePxeSubnet(settings.ifname, shared, entry.activated))
                return failed;
            continue;
        }
        DHCP_SERVER_CONF subnet = ordinarySubnet(shared, entry, ordinaryTag(settings.ifname.c_str(), nextIndex));
        storeOrdinarySubnet(subnet, entry.activated);
        decideDnsServing();
        ++nextIndex;
    }
    return std::nullopt;
}

Outcome writeSettings(const ServerSettings& settings)
{
    int nextIndex = 0;
    if (Outcome failed = writeSubnets(settings, nextIndex))
        return failed;
    pruneOrdinarySubnets(settings.ifname, nextIndex);
    // "enable" false: the new list is stored, every subnet switched off.
    if (switchesOff(settings) && disableDHCPServer(settings.ifname.c_str()) == 0) {
        Json::Value body(Json::objectValue);
        body["disableDHCPServer"] = "failed";
        return ErrorReply{kCodeOperationFailed, body};
    }
    restartDHCPServer();
    return std::nullopt;
}

} // namespace

bool switchesOff(const ServerSettings& settings)
{
    return settings.enable.has_value() && !*settings.enable;
}

Outcome storeServerSettings(const ServerSettings& settings)
{
    Outcome prePassError;
    if (switchesOff(settings))
        prePassError = switchOffFirst(settings.ifname);
    const Outcome result = writeSettings(settings);
    return prePassError ? prePassError : result;
}

Outcome switchOffThenRefuse(const std::string& ifname, const char* refusal)
{
    const Outcome prePassError = switchOffFirst(ifname);
    const ErrorReply refused = badRequest(refusal);
    return prePassError ? prePassError : refused;
}

} // namespace orva
