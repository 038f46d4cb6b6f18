// Which Range headers are honoured: none on /webapi (a reply of the API is
// never cut), and a single range elsewhere; a header of many ranges would
// make one small request send the same content many times over.
#ifndef ORVA_HOST_WEBAPI_HTTP_RANGES_H
#define ORVA_HOST_WEBAPI_HTTP_RANGES_H

#include <httplib.h>

namespace webapi {

// Drops the ranges of req that are not served; the reply is then the whole
// content with status 200.
void limitRanges(httplib::Request& req);

// An error reply is never cut to a range (httplib would cut even a 401).
void dropRangesOfErrorReply(const httplib::Request& req);

} // namespace webapi

#endif
