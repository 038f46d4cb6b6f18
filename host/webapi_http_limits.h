// What one client may cost `webapi serve`: the size of a request, the time
// it may take to arrive, how long an idle connection is kept, and how many
// connections are served at once.
#ifndef ORVA_HOST_WEBAPI_HTTP_LIMITS_H
#define ORVA_HOST_WEBAPI_HTTP_LIMITS_H

#include <chrono>
#include <cstddef>

namespace webapi {

// A body as it comes on the wire (chunk framing counted). 10,000
// reservations with long host names stay well below it.
constexpr size_t kMaxBodyBytes = 4 * 1024 * 1024;
// The request line and the header lines together.
constexpr size_t kMaxHeadBytes = 64 * 1024;
// From the first byte of a request to the last of its body.
constexpr std::chrono::seconds kRequestDeadline{5};
// How long a kept-alive connection may wait for its next request.
constexpr std::chrono::seconds kIdleTimeout{5};
// How long one write of a reply may wait for the client to take it.
constexpr std::chrono::seconds kWriteTimeout{5};
// After so many requests a connection is closed, so that no client holds a
// worker for ever by keeping it busy.
constexpr size_t kMaxRequestsPerConnection = 1000;
// Connections served at once, a thread each, started as they are needed.
// A slow or idle client holds one for at most kRequestDeadline or
// kIdleTimeout; only beyond this many do further connections wait for a
// free one (the process's descriptor limit, 1024 by default, comes soon
// after).
constexpr size_t kMaxWorkers = 512;

} // namespace webapi

#endif
