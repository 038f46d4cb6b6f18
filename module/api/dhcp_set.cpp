// "ORVA.Core.Network.DHCPServer" 1 "set": replaces the DHCP settings of one
// interface as a whole and restarts the service.
//
//   request: {"ifname": "eth0", "enable": true, "leasetime": 1440,
//             "pdns": "192.168.1.1", "sdns": "", "domain": "lan",
//             "subnetData": [{"activated": true, "pxe": false,
//                             "startip": "192.168.1.100", "endip": "192.168.1.200",
//                             "netmask": "255.255.255.0", "gateway": "192.168.1.1"}]}
//   reply:   null
//   refused: 4302 {"desc": "no pdns parameter"}
#include "dhcp_set_request.h"
#include "handlers.h"
#include "request_params.h"

#include "conf/activation.h"
#include "conf/dhcp_server_conf.h"
#include "conf/placeholders.h"
#include "conf/pxe_files.h"
#include "conf/subnet_files.h"
#include "olibc.h"
#include "util/file_io.h"
#include "util/log.h"

#include <cstring>
#include <exception>

static constexpr const char* kLogUnit = "dhcp_base";

namespace {

using orva::ErrorReply;
using orva::SetRequest;
using orva::SubnetEntry;

ErrorReply failure(int code, const char* desc)
{
    return ErrorReply{code, orva::descBody(desc)};
}

// "enable" false; a request without it leaves each subnet to its "activated".
bool switchesOff(const SetRequest& request)
{
    return request.enable.has_value() && !*request.enable;
}

bool isConfReadable(const std::string& ifname, const std::string& tag)
{
    return orva::isReadable(orva::subnetConfPath(ifname.c_str(), tag.c_str()).c_str());
}

// Each stored subnet is read and written back disabled, which turns its
// .info to "no" and leaves its .conf as it is.
std::optional<ErrorReply> switchOffOrdinarySubnets(const std::string& ifname)
{
    for (int index = 0;; ++index) {
        const std::string tag = orva::ordinaryTag(ifname.c_str(), index);
        if (!isConfReadable(ifname, tag))
            return std::nullopt;
        DHCP_SERVER_CONF stored;
        memset(&stored, 0, sizeof(stored));
        if (ORVADHCPGetDhcpServerConf(tag.c_str(), ifname.c_str(), &stored) == 0) {
            LOG_ERROR("Cannot get dhcp server config on interface:%s", ifname.c_str());
            return failure(orva::kCodeOperationFailed, "cannot get dhcp server config!");
        }
        if (ORVADHCPSetDhcpServerConfigFiles(&stored, 0) == 0)
            return failure(orva::kCodeOperationFailed, "set dhcp server config failed!");
    }
}

// The PXE pair is rewritten disabled; when network boot was on for this
// interface, the platform's switch for it goes off first.
std::optional<ErrorReply> switchOffPxeSubnet(const std::string& ifname)
{
    if (!isConfReadable(ifname, DHCPD_PXE_TAG))
        return std::nullopt;
    DHCP_PXE_SERVER_CONF pxe;
    memset(&pxe, 0, sizeof(pxe));
    if (ORVANetGetDhcpPXEServerConf(DHCPD_PXE_TAG, ifname.c_str(), &pxe) == 0) {
        LOG_ERROR("Cannot get dhcp server config on interface:%s", ifname.c_str());
        return failure(orva::kCodeOperationFailed, "cannot get dhcp pxe server config!");
    }
    if (pxe.stConf.iEnable == 1 && OLIBCFileSetKeyValue(ORVA_INFO_CONF, "pxeenable", "no", "%s=\"%s\"\n") < 0) {
        LOG_ERROR("Failed to set pxeenable of orvainfo.conf. ");
        return failure(orva::kCodeOperationFailed, "failed to set pxeenable of orvainfo.conf!");
    }
    if (ORVANetSetDhcpPXEServerConfigFiles(&pxe, 0) == 0)
        return failure(orva::kCodeOperationFailed, "set dhcp pxe server config failed!");
    return std::nullopt;
}

// "enable" false: every existing subnet of the interface is taken out of
// service and the service restarts before the new list is written. An error
// ends the pass but not the request.
std::optional<ErrorReply> switchOffFirst(const std::string& ifname)
{
    std::optional<ErrorReply> error;
    if (ifname.empty()) {
        LOG_ERROR("WRONG interface name!");
        error = failure(orva::kCodeBadRequest, "no interface name!");
    }
    if (!error)
        error = switchOffOrdinarySubnets(ifname);
    if (!error)
        error = switchOffPxeSubnet(ifname);
    restartDHCPServer();
    return error;
}

std::optional<ErrorReply> checkInterfaceAndApSubnet(const SetRequest& request)
{
    if (!isIfnameExist(request.ifname.c_str())) {
        LOG_ERROR("ifname not exist");
        return failure(orva::kCodeBadRequest, "ifname not exist");
    }
    // Tested when the request was read, the PXE entry's addresses included,
    // although they are not stored.
    if (request.apSubnetClash) {
        LOG_ERROR("isSameApSubnet");
        return failure(orva::kCodeBadRequest, "isSameApSubnet");
    }
    return std::nullopt;
}

// The members that all subnets of the interface share.
DHCP_SERVER_CONF sharedSettings(const SetRequest& request)
{
    DHCP_SERVER_CONF shared;
    memset(&shared, 0, sizeof(shared));
    shared.iLeaseTime = request.leaseMinutes * 60;
    orva::copyText(shared.szIfName, sizeof(shared.szIfName), request.ifname);
    orva::copyText(shared.szDomain, sizeof(shared.szDomain), request.domain);
    orva::copyText(shared.szPDNS, sizeof(shared.szPDNS), request.pdns);
    orva::copyText(shared.szSDNS, sizeof(shared.szSDNS), request.sdns);
    return shared;
}

// The PXE subnet takes the new shared settings and the entry's switch; it
// keeps its own range, netmask, gateway and boot loader.
std::optional<ErrorReply> writePxeSubnet(const std::string& ifname, const DHCP_SERVER_CONF& shared, bool activated)
{
    DHCP_PXE_SERVER_CONF pxe;
    memset(&pxe, 0, sizeof(pxe));
    if (ORVANetGetDhcpPXEServerConf(DHCPD_PXE_TAG, ifname.c_str(), &pxe) == 0) {
        LOG_ERROR("Cannot read pxe setting on %s", ifname.c_str());
        return failure(orva::kCodeOperationFailed, "cannot read pxe setting");
    }
    LOG_ERROR("%s", pxe.szBootLoader);
    memcpy(pxe.stConf.szPDNS, shared.szPDNS, sizeof(pxe.stConf.szPDNS));
    memcpy(pxe.stConf.szSDNS, shared.szSDNS, sizeof(pxe.stConf.szSDNS));
    memcpy(pxe.stConf.szDomain, shared.szDomain, sizeof(pxe.stConf.szDomain));
    pxe.stConf.iLeaseTime = shared.iLeaseTime;
    pxe.stConf.iEnable = activated ? 1 : 0;
    if (ORVANetSetDhcpPXEServerConfigFiles(&pxe, activated ? 1 : 0) == 0) {
        LOG_ERROR("Write DHCP Server Config Files failed!");
        return failure(orva::kCodeOperationFailed, "write DHCP PXE Server Config Files failed");
    }
    return std::nullopt;
}

// A failed write is logged and the request goes on.
void writeOrdinarySubnet(const DHCP_SERVER_CONF& shared, const SubnetEntry& entry, const std::string& tag)
{
    DHCP_SERVER_CONF subnet = shared;
    orva::copyText(subnet.szStartIP, sizeof(subnet.szStartIP), entry.startip);
    orva::copyText(subnet.szEndIP, sizeof(subnet.szEndIP), entry.endip);
    orva::copyText(subnet.szNetmask, sizeof(subnet.szNetmask), entry.netmask);
    orva::copyText(subnet.szGateway, sizeof(subnet.szGateway), entry.gateway);
    orva::copyText(subnet.szTag, sizeof(subnet.szTag), tag);
    subnet.iEnable = entry.activated ? 1 : 0;
    // A disabled write leaves the .conf alone, so a subnet that is off is
    // first written enabled to store its new range, then switched off.
    if (ORVADHCPSetDhcpServerConfigFiles(&subnet, 1) == 0)
        LOG_ERROR("Write DHCP Server Config Files failed!");
    if (!entry.activated && ORVADHCPSetDhcpServerConfigFiles(&subnet, 0) == 0)
        LOG_ERROR("Write DHCP Server Config Files failed!");
}

// Writes the list in request order: the ordinary subnets take the indexes
// 0, 1, ... and the PXE entry, wherever it stands, rewrites the PXE pair.
// Yields the first unused ordinary index, or the error that stopped it.
std::optional<ErrorReply> writeSubnets(const SetRequest& request, int& nextIndex)
{
    const DHCP_SERVER_CONF shared = sharedSettings(request);
    nextIndex = 0;
    for (const SubnetEntry& entry : request.subnets) {
        if (entry.pxe) {
            if (std::optional<ErrorReply> failed = writePxeSubnet(request.ifname, shared, entry.activated))
                return failed;
            continue;
        }
        writeOrdinarySubnet(shared, entry, orva::ordinaryTag(request.ifname.c_str(), nextIndex));
        ORVADHCPDecideDisableDNS();
        ++nextIndex;
    }
    return std::nullopt;
}

std::optional<ErrorReply> applySettings(const SetRequest& request)
{
    if (std::optional<ErrorReply> refused = checkInterfaceAndApSubnet(request))
        return refused;
    int nextIndex = 0;
    if (std::optional<ErrorReply> failed = writeSubnets(request, nextIndex))
        return failed;
    removeUnusedConf(request.ifname.c_str(), nextIndex);
    removeUnusedInfo(request.ifname.c_str(), nextIndex);
    // "enable" false: the new list is stored, every subnet switched off.
    if (switchesOff(request) && disableDHCPServer(request.ifname.c_str()) == 0) {
        Json::Value body(Json::objectValue);
        body["disableDHCPServer"] = "failed";
        return ErrorReply{orva::kCodeOperationFailed, body};
    }
    restartDHCPServer();
    return std::nullopt;
}

void reply(ORVA::APIResponse* response, const std::optional<ErrorReply>& error)
{
    if (error)
        response->SetError(error->code, error->body);
    else
        response->SetSuccess(Json::Value());
}

} // namespace

void DHCPSet(ORVA::APIRequest* request, ORVA::APIResponse* response)
{
    try {
        const Json::Value params = request->GetParam("", Json::Value());
        SetRequest settings;
        if (std::optional<ErrorReply> refused = orva::readSetRequest(params, settings)) {
            reply(response, refused);
            return;
        }
        std::optional<ErrorReply> prePassError;
        if (switchesOff(settings))
            prePassError = switchOffFirst(settings.ifname);
        const std::optional<ErrorReply> result = applySettings(settings);
        // An error of the switch-off pass is the one the caller sees, though
        // the new settings were still written.
        reply(response, prePassError ? prePassError : result);
    } catch (const std::exception& e) {
        // Nothing may escape into the framework; what was written stays.
        LOG_ERROR("set failed: %s", e.what());
        orva::replyError(response, orva::kCodeOperationFailed, "internal error");
    }
}
