// The pool list's entries of the stateful IPv6 ranges, kind "dhcpv6", in
// the form of the IPv4 entries (so /metrics shows them too).
#ifndef ORVA_API_IPV6_POOL_H
#define ORVA_API_IPV6_POOL_H

#include "lease/pool_health.h"

#include <json/json.h>

#include <string>
#include <vector>

namespace orva {

// Appends one entry per stateful range and prefix of the interfaces, from
// the sources of the IPv4 entries.
void appendIpv6PoolEntries(const std::vector<std::string>& interfaces, const PoolSources& sources, Json::Value& list);

} // namespace orva

#endif
