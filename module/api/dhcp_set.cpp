// "ORVA.Core.Network.DHCPServer" "set", versions 1 and 2: replaces the DHCP
// settings of one interface as a whole and restarts the service. Version 2
// takes the members added since version 1 as well (an absent one takes its
// default); version 1 leaves them as they are stored.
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

#include "conf/server_settings.h"

namespace {

orva::Outcome serveSet(const Json::Value& params, int version)
{
    orva::ServerSettings settings;
    if (orva::Outcome refused = orva::readSetRequest(params, settings, version))
        return refused;
    return orva::storeServerSettings(settings);
}

} // namespace

void DHCPSet(ORVA::APIRequest* request, ORVA::APIResponse* response)
{
    // Nothing may escape into the framework.
    orva::runGuarded(response, "internal error", [&] { return serveSet(request->GetParam("", Json::Value()), 1); });
}

void DHCPSetV2(ORVA::APIRequest* request, ORVA::APIResponse* response)
{
    orva::runGuarded(response, "internal error", [&] { return serveSet(request->GetParam("", Json::Value()), 2); });
}
