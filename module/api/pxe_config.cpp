#include "pxe_config.h"

#include "conf/pxe_files.h"
#include "conf/subnet_files.h"
#include "olibc.h"
#include "orva_network.h"
#include "request_params.h"
#include "util/file_io.h"
#include "util/log.h"

#include <cstring>

static constexpr const char* kLogUnit = "dhcp_base";

namespace {

constexpr int kMaxInterfaces = 32;
constexpr int kInterfaceSelector = 2;

void fillPxeObject(Json::Value& value, const std::string& ifname, bool enable, const DHCP_PXE_SERVER_CONF* conf)
{
    value = Json::Value(Json::objectValue);
    value["ifname"] = ifname;
    value["enable"] = enable;
    value["startip"] = conf != nullptr ? conf->stConf.szStartIP : "";
    value["endip"] = conf != nullptr ? conf->stConf.szEndIP : "";
    value["netmask"] = conf != nullptr ? conf->stConf.szNetmask : "";
    value["gateway"] = conf != nullptr ? conf->stConf.szGateway : "";
    value["dns"] = conf != nullptr ? conf->stConf.szPDNS : "";
    value["bootloader"] = conf != nullptr ? conf->szBootLoader : "";
}

} // namespace

bool getPXEConfigJson(Json::Value& value, ORVA::APIResponse* response, const std::string& ifname)
{
    const std::string confPath = orva::subnetConfPath(ifname.c_str(), DHCPD_PXE_TAG);
    if (!orva::isReadable(confPath.c_str())) {
        fillPxeObject(value, ifname, false, nullptr);
        return true;
    }
    DHCP_PXE_SERVER_CONF conf{};
    if (ORVANetGetDhcpPXEServerConf(DHCPD_PXE_TAG, ifname.c_str(), &conf) == 0) {
        LOG_ERROR("Cannot get dhcp server config on interface:%s", ifname.c_str());
        orva::replyError(response, orva::kCodeOperationFailed, "cannot get dhcp server config");
        return false;
    }
    fillPxeObject(value, ifname, conf.stConf.iEnable != 0, &conf);
    return true;
}

bool isPXEIfType(const std::string& ifname)
{
    const int type = SDK::Network::GetIfType(ifname.c_str(), nullptr);
    return type == 0 || type == 1 || type == 3;
}

namespace orva {

std::vector<std::string> platformInterfaceNames()
{
    OLIB_NETIF recs[kMaxInterfaces];
    memset(recs, 0, sizeof(recs));
    const int count = OLIBNetGetInterfaceInfo(recs, kMaxInterfaces, kInterfaceSelector);
    std::vector<std::string> names;
    for (int i = 0; i < count && i < kMaxInterfaces; ++i)
        names.emplace_back(recs[i].szIfName, strnlen(recs[i].szIfName, sizeof(recs[i].szIfName)));
    return names;
}

} // namespace orva
