// GET /metrics of `webapi serve`: the pool figures of the module's pool list
// in Prometheus text exposition format, for a scraper to watch how full the
// ranges are.
#ifndef ORVA_HOST_WEBAPI_METRICS_H
#define ORVA_HOST_WEBAPI_METRICS_H

#include "webapi_http.h"

#include "orva_webapi.h"

#include <json/json.h>

#include <string>

namespace webapi {

// The exposition text of a pool list reply body ({"poolList": [...]}).
std::string poolMetricsText(const Json::Value& body);

// The route; the token check that runs before every route covers it.
void installMetricsRoute(httplib::Server& server, ServeContext& context);

} // namespace webapi

#endif
