// Writing a DHCP_SERVER_CONF into its subnet's pair.
#include "subnet_files.h"

#include "olibc.h"
#include "util/file_io.h"
#include "util/log.h"

#include <cstring>

static constexpr const char* kLogUnit = "net_set_dhcp_server_config_files";

int ORVADHCPSetDhcpServerConfigFiles(const DHCP_SERVER_CONF* conf, int enable)
{
    if (conf == nullptr) {
        LOG_ERROR("Bad parameters.");
        return 0;
    }
    // Bounded reads: a caller's record may lack its NULs.
    const std::string ifname = orva::memberText(conf->szIfName);
    const std::string tag = orva::memberText(conf->szTag);
    const std::string info = orva::subnetInfoPath(ifname.c_str(), tag.c_str());

    if (!orva::ensureConfDir()) {
        LOG_ERROR("Failed to mkdir [%s]", DHCPD_CONF_DIR);
        return 0;
    }
    // Each file is replaced whole, so a crash or a full disk leaves the old
    // one in place. The .info goes first: a disabled write leaves the .conf
    // as it was, and an enabled one may fail at the .conf with the .info
    // already saying "yes".
    if (!orva::replaceFile(info.c_str(), orva::formatEnableInfo(enable != 0))) {
        LOG_ERROR("Failed to open file [%s].", info.c_str());
        return 0;
    }
    if (enable == 0)
        return 1;

    const std::string path = orva::subnetConfPath(ifname.c_str(), tag.c_str());
    if (!orva::replaceFile(path.c_str(), orva::formatSubnetConf(*conf))) {
        LOG_ERROR("Failed to open file [%s].", path.c_str());
        LOG_ERROR("Failed to set config file of dhcp server [%s].", ifname.c_str());
        return 0;
    }
    return 1;
}
