// Stand-in of the platform's network functions.
#include "orva_network.h"

#include <cstring>

namespace orva {
namespace network {

std::string NetworkHandler::ConvertVlanIfname(const std::string& ifname)
{
    return ifname;
}

} // namespace network
} // namespace orva

namespace SDK {
namespace Network {

int GetIfType(const char* ifname, _tag_OLIB_NETIF* info)
{
    if (ifname == nullptr)
        return -1;
    OLIB_NETIF recs[32];
    const int count = OLIBNetGetInterfaceInfo(recs, 32, 2);
    for (int i = 0; i < count; ++i) {
        if (strcmp(recs[i].szIfName, ifname) != 0)
            continue;
        if (info != nullptr)
            *info = recs[i];
        return recs[i].iType;
    }
    return -1;
}

} // namespace Network
} // namespace SDK
