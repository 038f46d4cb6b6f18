// The "get" and "set" methods of ORVA.Core.Network.DHCPServer.PXE. Network
// boot is served on one interface at a time: every "set" switches off the
// PXE subnet of every other interface that may serve it.
#include "handlers.h"

#include "conf/activation.h"
#include "conf/pxe_files.h"
#include "conf/subnet_files.h"
#include "orva_network.h"
#include "pxe_config.h"
#include "pxe_request.h"
#include "request_params.h"
#include "util/file_io.h"
#include "util/log.h"

#include <string>
#include <vector>

static constexpr const char* kLogUnit = "dhcp_base";

namespace {

// Lease time of a PXE subnet on an interface without a first ordinary subnet.
constexpr int kDefaultPxeLeaseSeconds = 36000;
// dnsmasq's lease time for a range line that names none.
constexpr int kDnsmasqDefaultLeaseSeconds = 3600;

// A range line without a lease time reads as -1, which written back would
// make dnsmasq refuse the line; the lease time it stood for is dnsmasq's own.
void keepServedLeaseTime(DHCP_SERVER_CONF& conf)
{
    if (conf.iLeaseTime < 0)
        conf.iLeaseTime = kDnsmasqDefaultLeaseSeconds;
}

bool failOperation(ORVA::APIResponse* response, const char* desc)
{
    orva::replyError(response, orva::kCodeOperationFailed, desc);
    return false;
}

bool hasPxeConf(const std::string& ifname)
{
    return orva::isReadable(orva::subnetConfPath(ifname.c_str(), DHCPD_PXE_TAG).c_str());
}

// "enable" false: the interface's own PXE subnet, when it has one, is kept
// with its boot lines and only marked off.
bool switchOffNamedPxe(const std::string& ifname, ORVA::APIResponse* response)
{
    if (ifname.empty() || !hasPxeConf(ifname))
        return true;
    DHCP_PXE_SERVER_CONF conf{};
    if (ORVANetGetDhcpPXEServerConf(DHCPD_PXE_TAG, ifname.c_str(), &conf) == 0) {
        LOG_ERROR("Cannot get dhcp server config on interface:%s", ifname.c_str());
        return failOperation(response, "cannot get dhcp pxe server config");
    }
    conf.stConf.iEnable = 0;
    keepServedLeaseTime(conf.stConf);
    if (ORVANetSetDhcpPXEServerConfigFiles(&conf, 0) == 0) {
        LOG_ERROR("Write DHCP Server Config Files failed!");
        return failOperation(response, "write dhcp pxe server config files failed");
    }
    return true;
}

// Lease time, domain and secondary DNS server come from the interface's
// first ordinary subnet, so that boot clients get what the others get.
bool copySharedSettings(const std::string& ifname, DHCP_SERVER_CONF& pxe, ORVA::APIResponse* response)
{
    const std::string tag = orva::ordinaryTag(ifname.c_str(), 0);
    if (!orva::isReadable(orva::subnetConfPath(ifname.c_str(), tag.c_str()).c_str())) {
        pxe.szSDNS[0] = '\0';
        pxe.szDomain[0] = '\0';
        pxe.iLeaseTime = kDefaultPxeLeaseSeconds;
        return true;
    }
    DHCP_SERVER_CONF first{};
    if (ORVADHCPGetDhcpServerConf(tag.c_str(), ifname.c_str(), &first) == 0) {
        LOG_ERROR("Cannot read Global setting on %s %s", ifname.c_str(), tag.c_str());
        return failOperation(response, "cannot read global setting");
    }
    keepServedLeaseTime(first);
    orva::copyText(pxe.szSDNS, sizeof(pxe.szSDNS), first.szSDNS);
    orva::copyText(pxe.szDomain, sizeof(pxe.szDomain), first.szDomain);
    pxe.iLeaseTime = first.iLeaseTime;
    return true;
}

// The boot clients' DNS server becomes the DNS server of every ordinary
// subnet of the interface; a subnet that is off keeps its .conf (only its
// .info is rewritten).
bool pushDnsToOrdinarySubnets(const std::string& ifname, const std::string& dns, ORVA::APIResponse* response)
{
    for (int index = 0;; ++index) {
        const std::string tag = orva::ordinaryTag(ifname.c_str(), index);
        if (!orva::isReadable(orva::subnetConfPath(ifname.c_str(), tag.c_str()).c_str()))
            return true;
        DHCP_SERVER_CONF conf{};
        if (ORVADHCPGetDhcpServerConf(tag.c_str(), ifname.c_str(), &conf) == 0) {
            LOG_ERROR("Cannot get dhcp server config on interface:%s", ifname.c_str());
            return failOperation(response, "cannot get dhcp server config");
        }
        orva::copyText(conf.szPDNS, sizeof(conf.szPDNS), dns);
        keepServedLeaseTime(conf);
        if (ORVADHCPSetDhcpServerConfigFiles(&conf, conf.iEnable) == 0) {
            LOG_ERROR("Write DHCP Server Config Files failed!");
            return failOperation(response, "write dhcp server config files failed");
        }
    }
}

bool switchOnNamedPxe(const orva::PxeSetRequest& req, ORVA::APIResponse* response)
{
    DHCP_PXE_SERVER_CONF conf{};
    conf.stConf.iEnable = 1;
    if (!copySharedSettings(req.ifname, conf.stConf, response))
        return false;
    orva::copyText(conf.szBootLoader, sizeof(conf.szBootLoader), req.bootloader);
    orva::copyText(conf.stConf.szIfName, sizeof(conf.stConf.szIfName), req.ifname);
    orva::copyText(conf.stConf.szStartIP, sizeof(conf.stConf.szStartIP), req.startip);
    orva::copyText(conf.stConf.szEndIP, sizeof(conf.stConf.szEndIP), req.endip);
    orva::copyText(conf.stConf.szNetmask, sizeof(conf.stConf.szNetmask), req.netmask);
    orva::copyText(conf.stConf.szGateway, sizeof(conf.stConf.szGateway), req.gateway);
    orva::copyText(conf.stConf.szTag, sizeof(conf.stConf.szTag), DHCPD_PXE_TAG);
    orva::copyText(conf.stConf.szPDNS, sizeof(conf.stConf.szPDNS), req.dns);
    if (ORVANetSetDhcpPXEServerConfigFiles(&conf, 1) == 0) {
        LOG_ERROR("Write DHCP Server Config Files failed!");
        return failOperation(response, "write dhcp pxe server config files failed");
    }
    return pushDnsToOrdinarySubnets(req.ifname, req.dns, response);
}

// Every other interface that may serve network boot and has PXE files is
// marked off; an interface without them is passed over.
bool switchOffOtherPxe(const std::vector<std::string>& interfaces, const std::string& ifname,
                       ORVA::APIResponse* response)
{
    for (const std::string& other : interfaces) {
        if (!isPXEIfType(other) || other == ifname)
            continue;
        DHCP_PXE_SERVER_CONF conf{};
        if (ORVANetGetDhcpPXEServerConf(DHCPD_PXE_TAG, other.c_str(), &conf) == 0) {
            LOG_ERROR("Cannot read pxe setting on %s", other.c_str());
            continue;
        }
        conf.stConf.iEnable = 0;
        keepServedLeaseTime(conf.stConf);
        if (ORVANetSetDhcpPXEServerConfigFiles(&conf, 0) == 0) {
            LOG_ERROR("Write DHCP Server Config Files failed!");
            return failOperation(response, "write original dhcp pxe server config files failed");
        }
    }
    return true;
}

} // namespace

// {"ifname": "eth0"}
// -> {"ifname": "eth0", "enable": true, "startip": "192.168.1.100", "endip": "192.168.1.200",
//     "netmask": "255.255.255.0", "gateway": "192.168.1.1", "dns": "192.168.1.1", "bootloader": "netboot.0"}
static void servePxeGet(ORVA::APIRequest* request, ORVA::APIResponse* response)
{
    const Json::Value params = request->GetParam("", Json::Value());
    std::string requested;
    if (!orva::requireIfname(params, response, requested))
        return;
    const std::string ifname = orva::network::NetworkHandler::ConvertVlanIfname(requested);
    if (ifname.empty() || ifname == "--" || !orva::isSafeIfname(ifname)) {
        LOG_ERROR("WRONG interface name!");
        orva::replyError(response, orva::kCodeBadRequest, "no interface name!");
        return;
    }
    Json::Value reply;
    if (getPXEConfigJson(reply, response, ifname))
        response->SetSuccess(reply);
}

// {"ifname": "eth0", "enable": true, "startip": "192.168.1.100", "endip": "192.168.1.200",
//  "netmask": "255.255.255.0", "gateway": "192.168.1.1", "dns": "192.168.1.1", "bootloader": "netboot.0"}
// -> null; {"ifname": "eth0", "enable": false} -> null
static void servePxeSet(ORVA::APIRequest* request, ORVA::APIResponse* response)
{
    const std::vector<std::string> interfaces = orva::platformInterfaceNames();
    orva::PxeSetRequest req;
    if (!orva::readPxeSetRequest(request->GetParam("", Json::Value()), response, req))
        return;
    const bool named = req.enable ? switchOnNamedPxe(req, response) : switchOffNamedPxe(req.ifname, response);
    if (!named || !switchOffOtherPxe(interfaces, req.ifname, response))
        return;
    restartDHCPServer();
    response->SetSuccess(Json::Value());
}

void DHCPGetPXEConfig(ORVA::APIRequest* request, ORVA::APIResponse* response)
{
    orva::runGuarded(response, "internal error", [&] { servePxeGet(request, response); });
}

void DHCPSetPXEConfig(ORVA::APIRequest* request, ORVA::APIResponse* response)
{
    orva::runGuarded(response, "internal error", [&] { servePxeSet(request, response); });
}
