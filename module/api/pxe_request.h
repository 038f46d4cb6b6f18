// The parameters of a PXE "set", read and checked before anything is written.
#ifndef ORVA_API_PXE_REQUEST_H
#define ORVA_API_PXE_REQUEST_H

#include "conf/network_boot.h"
#include "util/error_reply.h"

#include <json/json.h>

#include <string>
#include <vector>

namespace orva {

// Fills out from the request's parameter object, or refuses it with 4302;
// nothing has been written then. interfaces is the platform's list: a named
// interface must be on it, and one to switch network boot on for must be of
// a type that serves it (an interface of any type may be switched off).
Outcome readPxeSetRequest(const Json::Value& params, const std::vector<std::string>& interfaces,
                          NetworkBootRequest& out);

} // namespace orva

#endif
