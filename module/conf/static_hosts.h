// The static-host file /etc/dhcpd/dhcpdStatic.ori, one dhcp-host line per
// reservation.
#ifndef ORVA_CONF_STATIC_HOSTS_H
#define ORVA_CONF_STATIC_HOSTS_H

#include "util/export.h"

#include <cstddef>
#include <string>

#define STATIC_HOST_FORMAT_V4 "dhcp-host=%s,%s,%s,%d"
#define STATIC_HOST_FORMAT_V6 "dhcp-host=id:%s,%s,[%s],%d"

extern "C" {

ORVA_EXPORT int writeStaticConf(const char* client, const char* address, const char* hostname, const char* format);
ORVA_EXPORT int readStaticConf(char* client, char* address, char* hostname, const char* line);

} // extern "C"

// 1 when a host line binds client to address, 0 when none does, negative on failure.
int checkReservedList(const char* address, const char* client);

// The lease time that every host line grants, in seconds.
constexpr int kStaticHostLeaseSeconds = 86400;

// The longest host line that the static-host file holds whole; writeStaticConf
// cuts a longer one.
constexpr size_t kStaticHostLineMaxChars = 1023;

// True for the two host-line forms above.
bool isStaticHostFormat(const char* format);
// One reservation's host line, not cut. A format other than the IPv6 form gives
// the IPv4 form.
// leaseSeconds is the line's last field, the lease time dnsmasq grants the
// client (the readers of the line pass over it).
std::string formatStaticHostLine(const char* format, const char* client, const char* address, const char* hostname,
                                 int leaseSeconds = kStaticHostLeaseSeconds);

#endif
