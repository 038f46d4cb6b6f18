#include "webapi_http_ranges.h"

namespace webapi {

void limitRanges(httplib::Request& req)
{
    const bool api = req.path == "/webapi" || req.path.compare(0, 8, "/webapi/") == 0;
    const bool read = req.method == "GET" || req.method == "HEAD";
    if (api || !read || req.ranges.size() > 1)
        req.ranges.clear();
}

void dropRangesOfErrorReply(const httplib::Request& req)
{
    // httplib hands its error handler a const view of the request object
    // that it owns, which is not const itself; the ranges are the only
    // thing changed, before the reply is written.
    const_cast<httplib::Request&>(req).ranges.clear();
}

} // namespace webapi
