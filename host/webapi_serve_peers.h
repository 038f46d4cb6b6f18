// Who a connection comes from, as the server's cap per peer counts it.
#ifndef ORVA_HOST_WEBAPI_SERVE_PEERS_H
#define ORVA_HOST_WEBAPI_SERVE_PEERS_H

#include <string>

struct sockaddr;

namespace webapi {

// An IPv4 address (also written as ::ffff:a.b.c.d), or an IPv6 /64, the
// size a single host on a network is given; "" for loopback (127.0.0.0/8,
// ::1), which no cap per address could hold to: a local program may take
// any address of it. Connections from loopback count against the total
// only.
std::string peerKey(const sockaddr* addr);

} // namespace webapi

#endif
