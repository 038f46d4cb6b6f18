// Writing a DHCP_SERVER_CONF into its subnet's pair.
#include "subnet_files.h"

#include "util/log.h"

static constexpr const char* kLogUnit = "net_set_dhcp_server_config_files";

int ORVADHCPSetDhcpServerConfigFiles(const DHCP_SERVER_CONF* conf, int enable)
{
    if (conf == nullptr) {
        LOG_ERROR("Bad parameters.");
        return 0;
    }
    // Bounded reads: a caller's record may lack its NULs. Each file is
    // replaced whole, so a crash or a full disk leaves the old one in place.
    const std::string text = orva::formatSubnetConf(*conf);
    return orva::writePair(kLogUnit, orva::memberText(conf->szIfName), orva::memberText(conf->szTag), enable != 0,
                           enable != 0 ? &text : nullptr)
               ? 1
               : 0;
}
