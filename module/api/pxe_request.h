// The parameters of a PXE "set", read and checked before anything is written.
#ifndef ORVA_API_PXE_REQUEST_H
#define ORVA_API_PXE_REQUEST_H

#include "orva_webapi.h"

#include <string>

namespace orva {

struct PxeSetRequest {
    std::string ifname; // after the platform's VLAN name conversion
    bool enable = false;
    // Only read when enable is true.
    std::string startip;
    std::string endip;
    std::string netmask;
    std::string gateway;
    std::string dns;
    std::string bootloader;
};

// Fills out from the request's parameter object. A bad request gets its
// 4302 reply here and yields false; nothing has been written then.
bool readPxeSetRequest(const Json::Value& params, ORVA::APIResponse* response, PxeSetRequest& out);

} // namespace orva

#endif
