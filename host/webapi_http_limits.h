// What one client may cost `webapi serve`: the size of a request, the time
// it may take to arrive, how long a connection is kept, and how many are
// open and served at once.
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
// After so many requests, or so long after it was opened, a connection is
// closed (its last reply says so), so that no client keeps one for ever.
constexpr size_t kMaxRequestsPerConnection = 1000;
constexpr std::chrono::seconds kConnectionLifetime{120};
// Connections open at once, and from one peer (an IPv4 address, an IPv6
// /64; loopback counts in the total only, webapi_serve_peers.h). Beyond these a new connection gets a prompt 503 and
// is closed. Idle and trickling connections wait in the server's poller and hold no thread; the total is lowered to
// fit the process's descriptor limit.
constexpr size_t kMaxConnections = 4096;
constexpr size_t kMaxConnectionsPerPeer = 32;
// Descriptors kept free of connections: the module's files, the programs
// it starts, the server's own.
constexpr size_t kDescriptorReserve = 128;
// The least descriptor limit a server starts with: the reserve and as many
// connections.
constexpr size_t kMinDescriptors = 2 * kDescriptorReserve;
// Connections served at once, a thread each, started as they are needed.
// A worker gets a connection only once a request can be served without
// waiting for the client (webapi_http_stream.h); a client holds one
// longer only with a body larger than what is read ahead, for at most
// kRequestDeadline, or while it takes a reply in.
constexpr size_t kMaxWorkers = 512;
// Connections with a request that wait for a worker; beyond, a prompt 503.
constexpr size_t kMaxQueued = 1024;
// Of a request's body, so much is read ahead before a worker is given the
// request; a longer body is read by the worker within kRequestDeadline.
constexpr size_t kReadAheadBodyBytes = 64 * 1024;

} // namespace webapi

#endif
