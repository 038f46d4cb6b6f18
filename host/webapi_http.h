// The HTTP side of `webapi serve`: the token check before anything else,
// POST /webapi, the reply JSON for every refusal and the access log.
#ifndef ORVA_HOST_WEBAPI_HTTP_H
#define ORVA_HOST_WEBAPI_HTTP_H

#include "api/api_table.h"
#include "webapi_http_body.h"
#include "webapi_serve_descriptors.h"
#include "webapi_session.h"
#include "webapi_session_origin.h"
#include "webapi_static.h"
#include "webapi_token_store.h"

#include <httplib.h>

#include <mutex>
#include <string>

namespace webapi {

struct ServeContext {
    const API_TABLE_ROW* table = nullptr;
    // The tokens a request may carry (webapi_token_store.h).
    TokenStore tokens;
    // Handler calls run one at a time, as the appliance's framework runs them,
    // each with the descriptors of the reserve (webapi_serve_descriptors.h).
    std::mutex handlerMutex;
    DescriptorReserve descriptors;
    // The administrator's page and its sign-ins (webapi_session_routes.h).
    StaticFiles files;
    SessionStore sessions;
    // The names the Host header may give (webapi_session_origin.h).
    ServerNames names;
    bool https = false;
};

// Sets the limits, the handlers and the logger; context outlives the server.
void installRoutes(httplib::Server& server, ServeContext& context);

} // namespace webapi

#endif
