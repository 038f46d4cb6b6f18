// Whether the service or a subnet is on, interface and access-point tests,
// switching an interface off, clean-up of vanished subnets, restart.
#ifndef ORVA_CONF_ACTIVATION_H
#define ORVA_CONF_ACTIVATION_H

#include "util/export.h"

bool isDHCPGlobalEnable();
// Logs a restart result as restartDHCPServer does ("Failed to restart DHCP
// SERVER" for 1).
void noteRestartResult(int result);
bool isIfnameExist(const char* ifname);

extern "C" {

// 0 when the subnet's .info says "yes", -1 otherwise.
ORVA_EXPORT int isIfTagEnable(const char* ifname, const char* tag);
// 0 when any subnet of ifname (PXE included) is on, -1 otherwise.
ORVA_EXPORT int isDHCPDActivate(const char* ifname);
// 1 when at least one .info was switched off, 0 when none, -1 for an empty name.
ORVA_EXPORT int disableDHCPServer(const char* ifname);
// The result of the network script's restart.
ORVA_EXPORT int restartDHCPServer(void);
// Delete the contiguous run of .conf / .info files from index start; 0, or -1
// for an empty name.
ORVA_EXPORT int removeUnusedConf(const char* ifname, int start);
ORVA_EXPORT int removeUnusedInfo(const char* ifname, int start);
// Non-zero when ip lies in the access-point subnet or its files are unreadable.
ORVA_EXPORT int isSameApSubnet(const char* ip, const char* netmask);

} // extern "C"

#endif
