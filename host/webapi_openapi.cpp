/*
 * Answers with a document built into the program, without a call into the module.
 */
#include "webapi_openapi.h"

#include "webapi_openapi_doc.h"

namespace webapi {

void installOpenApiRoute(httplib::Server& server)
{
    server.Get("/openapi.json", [](const httplib::Request&, httplib::Response& res) {
        res.set_content(kOpenApiDocument, "application/json");
    });
}

} // namespace webapi
