// The static-host file /etc/dhcpd/dhcpdStatic.ori, one dhcp-host line per
// reservation.
#ifndef ORVA_CONF_STATIC_HOSTS_H
#define ORVA_CONF_STATIC_HOSTS_H

#include "util/export.h"

#define STATIC_HOST_FORMAT_V4 "dhcp-host=%s,%s,%s,%d"
#define STATIC_HOST_FORMAT_V6 "dhcp-host=id:%s,%s,[%s],%d"

extern "C" {

ORVA_EXPORT int writeStaticConf(const char* client, const char* address, const char* hostname, const char* format);
ORVA_EXPORT int readStaticConf(char* client, char* address, char* hostname, const char* line);

} // extern "C"

// 1 when a host line binds client to address, 0 when none does, negative on failure.
int checkReservedList(const char* address, const char* client);

#endif
