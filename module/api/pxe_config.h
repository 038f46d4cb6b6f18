// Helpers shared by the PXE handlers: one interface's PXE reply object, which
// interfaces may serve network boot, and the platform's interface list.
#ifndef ORVA_API_PXE_CONFIG_H
#define ORVA_API_PXE_CONFIG_H

#include "orva_webapi.h"

#include <string>
#include <vector>

// Fills value with the PXE reply object of ifname ("enable" false and empty
// strings when the interface has no readable PXE .conf). On failure the
// error reply is set on response and the result is false.
bool getPXEConfigJson(Json::Value& value, ORVA::APIResponse* response, const std::string& ifname);

// True for the interface types that may serve network boot (platform type
// codes 0, 1 and 3).
bool isPXEIfType(const std::string& ifname);

namespace orva {

// The names of the platform's interfaces in list order (at most 32); empty
// when the platform reports none.
std::vector<std::string> platformInterfaceNames();

} // namespace orva

#endif
