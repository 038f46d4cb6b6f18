// Declarations of the platform's network functions that the module uses.
#ifndef ORVA_PLATFORM_NETWORK_H
#define ORVA_PLATFORM_NETWORK_H

#include "olibc.h"

#include <string>

namespace orva {
namespace network {

class NetworkHandler {
public:
    // The name under which the platform knows the interface of a request.
    static std::string ConvertVlanIfname(const std::string& ifname);
};

} // namespace network
} // namespace orva

namespace SDK {
namespace Network {

// The platform's type code of the interface, -1 when it is not known.
int GetIfType(const char* ifname, _tag_OLIB_NETIF* info);

} // namespace Network
} // namespace SDK

#endif
