// One interface's PXE reply object, shared by the PXE get and list.
#ifndef ORVA_API_PXE_CONFIG_H
#define ORVA_API_PXE_CONFIG_H

#include "util/error_reply.h"

#include <json/json.h>

#include <string>

// Fills value with the PXE reply object of ifname ("enable" false and empty
// strings when the interface has no readable PXE .conf), or yields the 4300
// reply of a PXE .conf that cannot be parsed.
orva::Outcome getPXEConfigJson(Json::Value& value, const std::string& ifname);

#endif
