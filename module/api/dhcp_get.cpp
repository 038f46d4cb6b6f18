// "ORVA.Core.Network.DHCPServer" version 1 "get": the DHCP server settings of
// one interface.
#include "handlers.h"

#include "conf/activation.h"
#include "conf/dhcp_server_conf.h"
#include "conf/subnet_files.h"
#include "orva_network.h"
#include "request_params.h"
#include "util/file_io.h"
#include "util/log.h"

#include <exception>
#include <string>

static constexpr const char* kLogUnit = "dhcp_base";

namespace {

// The lease time is stored in seconds and shown in minutes; 0 means the
// interface has none yet and shows the default.
int leaseMinutes(int seconds)
{
    return seconds != 0 ? seconds / 60 : 600;
}

Json::Value subnetObject(const DHCP_SERVER_CONF& conf, const std::string& ifname, const std::string& tag,
                         bool pxe)
{
    Json::Value subnet(Json::objectValue);
    subnet["activated"] = isIfTagEnable(ifname.c_str(), tag.c_str()) == 0;
    subnet["startip"] = conf.szStartIP;
    subnet["endip"] = conf.szEndIP;
    subnet["netmask"] = conf.szNetmask;
    subnet["gateway"] = conf.szGateway;
    subnet["pxe"] = pxe;
    return subnet;
}

bool isConfReadable(const std::string& ifname, const std::string& tag)
{
    return orva::isReadable(orva::subnetConfPath(ifname.c_str(), tag.c_str()).c_str());
}

// Appends the subnet of tag, whose .conf is there; false when it cannot be
// parsed.
bool listSubnet(Json::Value& list, const std::string& ifname, const std::string& tag, bool pxe)
{
    DHCP_SERVER_CONF conf = {};
    if (ORVADHCPGetDhcpServerConf(tag.c_str(), ifname.c_str(), &conf) == 0) {
        LOG_ERROR("Cannot get dhcp server config on interface:%s", ifname.c_str());
        return false;
    }
    list.append(subnetObject(conf, ifname, tag, pxe));
    return true;
}

void replyReadFailed(ORVA::APIResponse* response)
{
    orva::replyError(response, orva::kCodeOperationFailed, "Cannot get dhcp server config!");
}

void serveGet(ORVA::APIRequest* request, ORVA::APIResponse* response)
{
    const Json::Value params = request->GetParam("", Json::Value());
    std::string requested;
    if (!orva::requireIfname(params, response, requested))
        return;
    const std::string ifname = orva::network::NetworkHandler::ConvertVlanIfname(requested);
    // A name with "/" or a line break is no interface name, and it must never
    // become part of a file name.
    if (!orva::isSafeIfname(ifname) || !isIfnameExist(ifname.c_str())) {
        LOG_ERROR("ifname not exist");
        orva::replyError(response, orva::kCodeBadRequest, "ifname not exist");
        return;
    }

    // The interface-wide values come from the first subnet, or else from the
    // PXE subnet; with neither, the record stays cleared.
    DHCP_SERVER_CONF global = {};
    const std::string firstTag = orva::ordinaryTag(ifname.c_str(), 0);
    if (ORVADHCPGetDhcpServerConf(firstTag.c_str(), ifname.c_str(), &global) == 0 &&
        ORVADHCPGetDhcpServerConf(DHCPD_PXE_TAG, ifname.c_str(), &global) == 0)
        LOG_DEBUGMSG("Cannot read Global setting on %s%d or %s", ifname.c_str(), 0, DHCPD_PXE_TAG);

    Json::Value reply(Json::objectValue);
    reply["enable"] = isDHCPDActivate(global.szIfName) == 0;
    reply["leasetime"] = leaseMinutes(global.iLeaseTime);
    reply["pdns"] = global.szPDNS;
    reply["sdns"] = global.szSDNS;
    reply["domain"] = global.szDomain;

    // The ordinary subnets up to the first missing index, then the PXE subnet.
    Json::Value list(Json::arrayValue);
    for (int index = 0;; ++index) {
        const std::string tag = orva::ordinaryTag(ifname.c_str(), index);
        if (!isConfReadable(ifname, tag))
            break;
        if (!listSubnet(list, ifname, tag, false)) {
            replyReadFailed(response);
            return;
        }
    }
    if (isConfReadable(ifname, DHCPD_PXE_TAG) && !listSubnet(list, ifname, DHCPD_PXE_TAG, true)) {
        replyReadFailed(response);
        return;
    }
    reply["subnetList"] = list;
    response->SetSuccess(reply);
}

} // namespace

// Request:  {"ifname": "eth0"}
// Reply:    {"enable": true, "leasetime": 1440, "pdns": "192.168.1.1", "sdns": "",
//            "domain": "lan", "subnetList": [{"activated": true, "startip": "192.168.1.100",
//            "endip": "192.168.1.200", "netmask": "255.255.255.0",
//            "gateway": "192.168.1.1", "pxe": false}]}
// Errors:   4302 "no ifname parameter", 4302 "ifname not exist",
//           4300 "Cannot get dhcp server config!"
void DHCPGet(ORVA::APIRequest* request, ORVA::APIResponse* response)
{
    try {
        serveGet(request, response);
    } catch (const std::exception& e) {
        // Nothing is written by a read, so a failure here leaves no trace.
        LOG_ERROR("Cannot get dhcp server config: %s", e.what());
        replyReadFailed(response);
    }
}
