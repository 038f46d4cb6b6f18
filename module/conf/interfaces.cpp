/*
 * Lists the platform's interface names and tells by interface type whether an interface qualifies
 * for PXE.
 */
#include "interfaces.h"

#include "olibc.h"
#include "orva_network.h"

#include <cstring>

namespace {

constexpr int kMaxInterfaces = 32;
constexpr int kInterfaceSelector = 2;

} // namespace

bool isPXEIfType(const std::string& ifname)
{
    const int type = SDK::Network::GetIfType(ifname.c_str(), nullptr);
    return type == 0 || type == 1 || type == 3;
}

namespace orva {

std::vector<std::string> platformInterfaceNames()
{
    OLIB_NETIF recs[kMaxInterfaces];
    memset(recs, 0, sizeof(recs));
    const int count = OLIBNetGetInterfaceInfo(recs, kMaxInterfaces, kInterfaceSelector);
    std::vector<std::string> names;
    // Bounded by the array as well as by count; a negative count gives an empty list. strnlen
    // copes with a name that fills its field without a NUL.
    for (int i = 0; i < count && i < kMaxInterfaces; ++i)
        names.emplace_back(recs[i].szIfName, strnlen(recs[i].szIfName, sizeof(recs[i].szIfName)));
    return names;
}

} // namespace orva
