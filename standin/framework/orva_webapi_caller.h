// Who the request that a handler serves comes from, as the web-API framework
// tells it: the name of the token the request (or its browser session) was
// authenticated with, or "local" for a call from the appliance's own command
// line (`webapi call`). A handler that records a change reads it; only the
// framework sets it, on the thread that calls the handler, before the call.
#ifndef ORVA_STANDIN_WEBAPI_CALLER_H
#define ORVA_STANDIN_WEBAPI_CALLER_H

#include <string>

namespace ORVA {

// The caller of the handler running on this thread; "local" unless the
// framework set another.
const std::string& GetCallerName();

// The framework's side: the caller of the next handler call on this thread.
void SetCallerName(const std::string& name);

} // namespace ORVA

#endif
