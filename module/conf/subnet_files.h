// The .conf/.info pair of one subnet: /etc/dhcpd/dhcpd-<interface>-<tag>.*
#ifndef ORVA_CONF_SUBNET_FILES_H
#define ORVA_CONF_SUBNET_FILES_H

#include "dhcp_server_conf.h"
#include "util/export.h"

#include <cstddef>
#include <cstring>
#include <string>

extern "C" {

// Fills conf from the pair of tag on ifname. 1 on success, 0 otherwise.
ORVA_EXPORT int ORVADHCPGetDhcpServerConf(const char* tag, const char* ifname, DHCP_SERVER_CONF* conf);

// Writes the pair of conf's interface and tag; enable 0 rewrites only the
// .info. 1 on success, 0 on failure.
ORVA_EXPORT int ORVADHCPSetDhcpServerConfigFiles(const DHCP_SERVER_CONF* conf, int enable);

} // extern "C"

// The value behind the last comma of the first line containing szKey.
int getDhcpOptionValue(const char* szConf, const char* szKey, char* szValue, size_t cbValue);

namespace orva {

// A record member as text, never reading past the member even when a caller
// left it without its NUL.
template <size_t N>
std::string memberText(const char (&member)[N])
{
    return std::string(member, strnlen(member, N));
}

// Makes sure the configuration directory exists, as the pair writers do
// before they write; false when it cannot be made (the writer logs it under
// its own unit).
bool ensureConfDir();

// Writes a pair, each file replaced whole: the .info saying enable, then,
// when confText is given, the .conf. Failures are logged under the caller's
// unit; false on the first.
bool writePair(const char* kLogUnit, const std::string& ifname, const std::string& tag, bool enable,
               const std::string* confText);

// "/etc/dhcpd/dhcpd-<ifname>-<tag>.conf" and ".info".
std::string subnetConfPath(const char* ifname, const char* tag);
std::string subnetInfoPath(const char* ifname, const char* tag);
// The tag of ordinary subnet index of ifname ("<ifname><index>").
std::string ordinaryTag(const char* ifname, int index);

// Lines 1 to 6 of a subnet's .conf, from the record.
std::string formatSubnetConf(const DHCP_SERVER_CONF& conf);
// The one line of a .info: enable="yes" or enable="no".
std::string formatEnableInfo(bool enable);
// Whether the .info at path says enable="yes", exactly: the network script
// serves a pair's .conf only then.
bool infoSaysYes(const std::string& path);

} // namespace orva

#endif
