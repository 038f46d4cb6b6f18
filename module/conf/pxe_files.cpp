#include "pxe_files.h"

#include "olibc.h"
#include "subnet_files.h"
#include "util/file_io.h"
#include "util/log.h"

#include <cstring>
#include <string>

static constexpr const char* kLogUnit = "orvadhcp";

namespace {

// Network-boot clients announce the vendor class "PXEClient"; this gives them
// the tag that the dhcp-boot line offers the boot file to.
constexpr const char* kPxeVendorClassLine = "dhcp-vendorclass=set:pxe,PXEClient";

} // namespace

std::string orva::formatPxeConf(const DHCP_PXE_SERVER_CONF& conf)
{
    std::string text = orva::formatSubnetConf(conf.stConf);
    const std::string bootLoader = orva::memberText(conf.szBootLoader);
    if (!bootLoader.empty()) {
        text += "dhcp-boot=tag:" + orva::memberText(conf.stConf.szTag) + "," + bootLoader + "\n";
        text += kPxeVendorClassLine;
        text += "\n";
    }
    return text;
}

int ORVANetSetDhcpPXEServerConfigFiles(const DHCP_PXE_SERVER_CONF* conf, int enable)
{
    if (conf == nullptr) {
        LOG_ERROR("Bad parameters.");
        return 0;
    }
    // Each file is replaced whole: dnsmasq never meets a fragment without its
    // boot lines, and a full disk leaves the old file in place. Unlike an
    // ordinary subnet, a disabled PXE subnet keeps a complete fragment: only
    // its .info says "no".
    const std::string text = orva::formatPxeConf(*conf);
    return orva::writePair(kLogUnit, orva::memberText(conf->stConf.szIfName), orva::memberText(conf->stConf.szTag),
                           enable != 0, &text)
               ? 1
               : 0;
}

int ORVANetGetDhcpPXEServerConf(const char* tag, const char* ifname, DHCP_PXE_SERVER_CONF* conf)
{
    if (tag == nullptr || ifname == nullptr || conf == nullptr)
        return 0;
    const std::string path = orva::subnetConfPath(ifname, tag);
    if (OLIBCFileExist(path.c_str()) != 1) {
        LOG_ERROR("File [%s] does not exist.", path.c_str());
        return 0;
    }
    conf->stConf.iEnable = 0;
    conf->szBootLoader[0] = '\0';
    if (ORVADHCPGetDhcpServerConf(tag, ifname, &conf->stConf) == 0)
        return 0;

    OLIBC_SZLIST* items = OLIBCSzListAlloc(512);
    if (items == nullptr) {
        LOG_ERROR("Failed to alloc memory.");
        return 0;
    }
    int result = 1;
    char value[DHCP_VALUE_LEN] = {0};
    // No boot line: a PXE subnet that offers no boot file.
    if (OLIBCFileGetKeyValue(path.c_str(), "dhcp-boot", value, sizeof(value), 0) >= 1) {
        // "tag:<tag>,<boot loader>"; a value without a comma names no boot
        // loader behind a tag and leaves the path empty.
        if (OLIBCStrTok(value, ",", &items) < 1)
            result = 0;
        else
            orva::copyText(conf->szBootLoader, sizeof(conf->szBootLoader), OLIBCSzListGet(items, 1));
    }
    OLIBCSzListFree(items);
    return result;
}
