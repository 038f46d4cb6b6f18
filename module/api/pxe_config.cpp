/*
 * Turns one interface's stored PXE settings into a JSON object. The configured and the
 * unconfigured case go through the same filler, so both replies carry the same keys.
 */
#include "pxe_config.h"

#include "conf/subnet_set.h"
#include "util/log.h"

static constexpr const char* kLogUnit = "dhcp_base";

namespace {

void fillPxeObject(Json::Value& value, const std::string& ifname, bool enable, const DHCP_PXE_SERVER_CONF* conf)
{
    // Starts from a fresh object, so nothing the caller left in value survives.
    value = Json::Value(Json::objectValue);
    value["ifname"] = ifname;
    value["enable"] = enable;
    // A null conf stands for an interface without settings. JsonCpp copies the text, so the object
    // may outlive conf.
    value["startip"] = conf != nullptr ? conf->stConf.szStartIP : "";
    value["endip"] = conf != nullptr ? conf->stConf.szEndIP : "";
    value["netmask"] = conf != nullptr ? conf->stConf.szNetmask : "";
    value["gateway"] = conf != nullptr ? conf->stConf.szGateway : "";
    value["dns"] = conf != nullptr ? conf->stConf.szPDNS : "";
    value["bootloader"] = conf != nullptr ? conf->szBootLoader : "";
}

} // namespace

orva::Outcome getPXEConfigJson(Json::Value& value, const std::string& ifname)
{
    // Tested before loading, so that missing settings are a normal answer and only a failed load
    // is an error.
    if (!orva::hasSubnetConf(ifname, DHCPD_PXE_TAG)) {
        fillPxeObject(value, ifname, false, nullptr);
        return std::nullopt;
    }
    DHCP_PXE_SERVER_CONF conf{};
    if (!orva::loadPxe(ifname, conf)) {
        LOG_ERROR("Cannot get dhcp server config on interface:%s", ifname.c_str());
        return orva::operationFailed("cannot get dhcp server config");
    }
    fillPxeObject(value, ifname, conf.stConf.iEnable != 0, &conf);
    return std::nullopt;
}
