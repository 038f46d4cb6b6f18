// The "list" method of ORVA.Core.Network.DHCPServer.PXE: the PXE settings of
// every interface that may serve network boot, in the platform's order.
#include "handlers.h"

#include "conf/interfaces.h"
#include "pxe_config.h"
#include "request_params.h"
#include "util/log.h"

#include <string>
#include <vector>

static constexpr const char* kLogUnit = "dhcp_base";

namespace {

// The list of PXE reply objects, or the error when the platform reports no
// interface or one interface's PXE files cannot be read.
orva::Outcome listPxeConfigs(Json::Value& list)
{
    const std::vector<std::string> interfaces = orva::platformInterfaceNames();
    if (interfaces.empty()) {
        LOG_ERROR("no interface found");
        return orva::operationFailed("no interface found");
    }
    list = Json::Value(Json::arrayValue);
    for (const std::string& ifname : interfaces) {
        if (!isPXEIfType(ifname))
            continue;
        Json::Value item;
        if (orva::Outcome failed = getPXEConfigJson(item, ifname))
            return failed;
        list.append(item);
    }
    return std::nullopt;
}

// Version 1 replies with the list itself, version 2 wraps it in "pxeList".
orva::Reply servePxeList(bool wrapped)
{
    Json::Value list;
    if (orva::Outcome failed = listPxeConfigs(list))
        return *failed;
    if (!wrapped)
        return list;
    Json::Value reply(Json::objectValue);
    reply["pxeList"] = list;
    return reply;
}

} // namespace

// {} -> [{"ifname": "eth0", "enable": true, ...}, {"ifname": "eth1", "enable": false, ...}]
void DHCPListPXEConfig(ORVA::APIRequest* request, ORVA::APIResponse* response)
{
    (void)request;
    orva::runGuarded(response, "internal error", [] { return servePxeList(false); });
}

// {} -> {"pxeList": [{"ifname": "eth0", "enable": true, ...}, ...]}
void DHCPListPXEConfig_v2(ORVA::APIRequest* request, ORVA::APIResponse* response)
{
    (void)request;
    orva::runGuarded(response, "internal error", [] { return servePxeList(true); });
}
