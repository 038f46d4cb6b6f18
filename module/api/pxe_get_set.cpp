// The "get" and "set" methods of ORVA.Core.Network.DHCPServer.PXE. Network
// boot is served on one interface at a time: every "set" switches off the
// PXE subnet of every other interface that may serve it.
#include "handlers.h"

#include "conf/interfaces.h"
#include "conf/network_boot.h"
#include "pxe_config.h"
#include "pxe_request.h"
#include "request_params.h"
#include "request_reader.h"

#include <string>
#include <vector>

namespace {

constexpr orva::IfnamePolicy kGetIfname{true, true, {"no interface name!", "WRONG interface name!"}, true};

// {"ifname": "eth0"}
// -> {"ifname": "eth0", "enable": true, "startip": "192.168.1.100", "endip": "192.168.1.200",
//     "netmask": "255.255.255.0", "gateway": "192.168.1.1", "dns": "192.168.1.1", "bootloader": "netboot.0"}
orva::Reply servePxeGet(const Json::Value& params)
{
    std::string ifname;
    if (orva::Outcome refused = orva::readIfname(params, kGetIfname, ifname))
        return *refused;
    Json::Value reply;
    if (orva::Outcome failed = getPXEConfigJson(reply, ifname))
        return *failed;
    return reply;
}

// {"ifname": "eth0", "enable": true, "startip": "192.168.1.100", "endip": "192.168.1.200",
//  "netmask": "255.255.255.0", "gateway": "192.168.1.1", "dns": "192.168.1.1", "bootloader": "netboot.0"}
// -> null; {"ifname": "eth0", "enable": false} -> null
orva::Outcome servePxeSet(const Json::Value& params)
{
    // The interface list is taken before anything else.
    const std::vector<std::string> interfaces = orva::platformInterfaceNames();
    orva::NetworkBootRequest request;
    if (orva::Outcome refused = orva::readPxeSetRequest(params, interfaces, request))
        return refused;
    return orva::setNetworkBoot(request, interfaces);
}

} // namespace

void DHCPGetPXEConfig(ORVA::APIRequest* request, ORVA::APIResponse* response)
{
    orva::runGuarded(response, "internal error", [&] { return servePxeGet(request->GetParam("", Json::Value())); });
}

void DHCPSetPXEConfig(ORVA::APIRequest* request, ORVA::APIResponse* response)
{
    orva::runGuarded(response, "internal error", [&] { return servePxeSet(request->GetParam("", Json::Value())); });
}
