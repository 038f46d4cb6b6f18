// The parameters of a PXE "set", read and checked before anything is written.
#ifndef ORVA_API_PXE_REQUEST_H
#define ORVA_API_PXE_REQUEST_H

#include "conf/network_boot.h"
#include "util/error_reply.h"

#include <json/json.h>

namespace orva {

// Fills out from the request's parameter object, or refuses it with 4302;
// nothing has been written then.
Outcome readPxeSetRequest(const Json::Value& params, NetworkBootRequest& out);

} // namespace orva

#endif
