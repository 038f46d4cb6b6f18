// The PXE subnet's pair: /etc/dhcpd/dhcpd-<interface>-pxe.*
#ifndef ORVA_CONF_PXE_FILES_H
#define ORVA_CONF_PXE_FILES_H

#include "dhcp_server_conf.h"
#include "util/export.h"

#include <string>

extern "C" {

ORVA_EXPORT int ORVANetSetDhcpPXEServerConfigFiles(const DHCP_PXE_SERVER_CONF* conf, int enable);
ORVA_EXPORT int ORVANetGetDhcpPXEServerConf(const char* tag, const char* ifname, DHCP_PXE_SERVER_CONF* conf);

} // extern "C"

namespace orva {

// The PXE .conf: the subnet lines and, with a boot loader, the boot lines.
std::string formatPxeConf(const DHCP_PXE_SERVER_CONF& conf);

} // namespace orva

#endif
