#include "webapi_tls.h"

#include <arpa/inet.h>
#include <netinet/in.h>

namespace webapi {

// Decided on the address as a number: a host name such as "127.example.net"
// starts like a loopback address but may resolve to one on any network, and
// the server would then speak plain HTTP there.
bool isLoopback(const std::string& address)
{
    if (address == "localhost")
        return true;
    in_addr v4{};
    if (inet_pton(AF_INET, address.c_str(), &v4) == 1)
        return (ntohl(v4.s_addr) >> 24) == 127;
    in6_addr v6{};
    if (inet_pton(AF_INET6, address.c_str(), &v6) != 1)
        return false;
    return IN6_IS_ADDR_LOOPBACK(&v6) || (IN6_IS_ADDR_V4MAPPED(&v6) && v6.s6_addr[12] == 127);
}

bool needsTls(const ServeArgs& args)
{
    return !isLoopback(args.listen) || !args.tlsCert.empty();
}

} // namespace webapi
