// The "list" method of ORVA.Core.Network.DHCPServer.PXE: the PXE settings of
// every interface that may serve network boot, in the platform's order.
#include "handlers.h"

#include "pxe_config.h"
#include "request_params.h"
#include "util/log.h"

#include <string>
#include <vector>

static constexpr const char* kLogUnit = "dhcp_base";

namespace {

// The list of PXE reply objects; false with the error reply set when the
// platform reports no interface or one interface's PXE files cannot be read.
bool listPxeConfigs(ORVA::APIResponse* response, Json::Value& list)
{
    const std::vector<std::string> interfaces = orva::platformInterfaceNames();
    if (interfaces.empty()) {
        LOG_ERROR("no interface found");
        orva::replyError(response, orva::kCodeOperationFailed, "no interface found");
        return false;
    }
    list = Json::Value(Json::arrayValue);
    for (const std::string& ifname : interfaces) {
        if (!isPXEIfType(ifname))
            continue;
        Json::Value item;
        if (!getPXEConfigJson(item, response, ifname))
            return false;
        list.append(item);
    }
    return true;
}

} // namespace

// {} -> [{"ifname": "eth0", "enable": true, ...}, {"ifname": "eth1", "enable": false, ...}]
static void servePxeListV1(ORVA::APIRequest* request, ORVA::APIResponse* response)
{
    (void)request;
    Json::Value list;
    if (listPxeConfigs(response, list))
        response->SetSuccess(list);
}

// {} -> {"pxeList": [{"ifname": "eth0", "enable": true, ...}, ...]}
static void servePxeListV2(ORVA::APIRequest* request, ORVA::APIResponse* response)
{
    (void)request;
    Json::Value list;
    if (!listPxeConfigs(response, list))
        return;
    Json::Value reply(Json::objectValue);
    reply["pxeList"] = list;
    response->SetSuccess(reply);
}

void DHCPListPXEConfig(ORVA::APIRequest* request, ORVA::APIResponse* response)
{
    orva::runGuarded(response, "internal error", [&] { servePxeListV1(request, response); });
}

void DHCPListPXEConfig_v2(ORVA::APIRequest* request, ORVA::APIResponse* response)
{
    orva::runGuarded(response, "internal error", [&] { servePxeListV2(request, response); });
}
