// GET /openapi.json of `webapi serve`: the OpenAPI document of every row of
// the module's table (docs/openapi.json, embedded at build time so that the
// installed host needs no file beside it).
#ifndef ORVA_HOST_WEBAPI_OPENAPI_H
#define ORVA_HOST_WEBAPI_OPENAPI_H

#include <httplib.h>

namespace webapi {

void installOpenApiRoute(httplib::Server& server);

} // namespace webapi

#endif
