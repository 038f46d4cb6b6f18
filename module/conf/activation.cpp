// Whether the service or a subnet is on, the interface and access-point
// tests, switching an interface off, clean-up and restart.
#include "activation.h"

#include "dhcp_server_conf.h"
#include "interfaces.h"
#include "olibc.h"
#include "subnet_files.h"
#include "util/file_io.h"
#include "util/log.h"

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

static constexpr const char* kLogUnit = "orvadhcp";

namespace {

constexpr const char* kQuotedFormat = "%s=\"%s\"\n";

bool isEmptyName(const char* ifname)
{
    return ifname == nullptr || ifname[0] == '\0';
}

// True when the file's "enable" value is exactly "yes".
bool saysYes(const std::string& path)
{
    char value[DHCP_VALUE_LEN] = {};
    return OLIBCFileGetKeyValue(path.c_str(), "enable", value, sizeof(value), 0) >= 1 && strcmp(value, "yes") == 0;
}

std::string ordinaryInfo(const char* ifname, int index)
{
    return orva::subnetInfoPath(ifname, orva::ordinaryTag(ifname, index).c_str());
}

std::string ordinaryConf(const char* ifname, int index)
{
    return orva::subnetConfPath(ifname, orva::ordinaryTag(ifname, index).c_str());
}

// The .info files of the interface's ordinary subnets from index 0 as long as
// they exist, then that of its PXE subnet when it exists; visit yields false
// to stop the walk.
template <typename Visit>
void forEachInfo(const char* ifname, Visit visit)
{
    for (int index = 0;; ++index) {
        const std::string info = ordinaryInfo(ifname, index);
        if (OLIBCFileExist(info.c_str()) != 1)
            break;
        if (!visit(info))
            return;
    }
    const std::string pxe = orva::subnetInfoPath(ifname, DHCPD_PXE_TAG);
    if (OLIBCFileExist(pxe.c_str()) == 1)
        visit(pxe);
}

// Deletes the run of files from index start up to the first one that cannot
// be removed; a file behind a gap stays.
int removeRun(const char* ifname, int start, std::string (*pathOf)(const char*, int))
{
    if (isEmptyName(ifname) || start < 0)
        return -1;
    for (int index = start; OLIBCSysRemove(pathOf(ifname, index).c_str()) == 0; ++index) {
    }
    return 0;
}

} // namespace

bool isDHCPGlobalEnable()
{
    return saysYes(DHCPD_GLOBAL_INFO);
}

bool isIfnameExist(const char* ifname)
{
    if (ifname == nullptr)
        return false;
    const std::vector<std::string> names = orva::platformInterfaceNames();
    return std::find(names.begin(), names.end(), ifname) != names.end();
}

int isIfTagEnable(const char* ifname, const char* tag)
{
    if (ifname == nullptr || tag == nullptr)
        return -1;
    return saysYes(orva::subnetInfoPath(ifname, tag)) ? 0 : -1;
}

int isDHCPDActivate(const char* ifname)
{
    if (isEmptyName(ifname))
        return -1;
    bool on = false;
    forEachInfo(ifname, [&](const std::string& info) {
        on = saysYes(info);
        return !on;
    });
    return on ? 0 : -1;
}

int disableDHCPServer(const char* ifname)
{
    if (isEmptyName(ifname))
        return -1;
    bool touched = false;
    forEachInfo(ifname, [&](const std::string& info) {
        // The subnet is off once its .info says so; its .conf stays.
        OLIBCFileSetKeyValue(info.c_str(), "enable", "no", kQuotedFormat);
        touched = true;
        return true;
    });
    return touched ? 1 : 0;
}

void noteRestartResult(int result)
{
    if (result == 1)
        LOG_ERROR("Failed to restart DHCP SERVER");
}

int restartDHCPServer(void)
{
    const int result = OLIBCExec(ORVA_NETWORK_SCRIPT, ORVA_RESTART_DHCP_ARG, nullptr, nullptr, nullptr);
    noteRestartResult(result);
    return result;
}

int removeUnusedConf(const char* ifname, int start)
{
    return removeRun(ifname, start, ordinaryConf);
}

int removeUnusedInfo(const char* ifname, int start)
{
    return removeRun(ifname, start, ordinaryInfo);
}

int isSameApSubnet(const char* ip, const char* netmask)
{
    const std::string path = orva::subnetConfPath(DHCPD_AP_IFNAME, DHCPD_AP_TAG);
    if (!orva::isReadable(path.c_str()))
        return 0; // no access-point subnet, nothing to clash with
    DHCP_SERVER_CONF ap = {};
    if (ORVADHCPGetDhcpServerConf(DHCPD_AP_TAG, DHCPD_AP_IFNAME, &ap) == 0)
        return -1; // unreadable: counted as a clash
    if (ip == nullptr)
        ip = "";
    if (netmask == nullptr)
        netmask = "";
    const int underCallers = ORVANetIsSameSubnet(ip, ap.szGateway, netmask);
    const int underItsOwn = ORVANetIsSameSubnet(ip, ap.szGateway, ap.szNetmask);
    return underCallers | underItsOwn;
}
