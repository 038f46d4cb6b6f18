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

#include "conf/server_settings.h"

namespace {

orva::Outcome serveSet(const Json::Value& params)
{
    const orva::SetRequestRead read = orva::readSetRequest(params);
    if (const auto* refused = std::get_if<orva::ErrorReply>(&read))
        return *refused;
    if (const auto* late = std::get_if<orva::RefusedAfterSwitchOff>(&read))
        return orva::switchOffThenRefuse(late->ifname, late->refusal);
    return orva::storeServerSettings(std::get<orva::ServerSettings>(read));
}

} // namespace

void DHCPSet(ORVA::APIRequest* request, ORVA::APIResponse* response)
{
    // Nothing may escape into the framework; what was written stays.
    orva::runGuarded(response, "internal error", [&] { return serveSet(request->GetParam("", Json::Value())); });
}
