// httplib's server with connections of our own (webapi_http_stream.h): a
// request that does not arrive in time, or is too large, or leaves a body
// unread is dealt with here, so that the next one on the connection is
// still served; the listen backlog is the system's maximum; a stop shuts
// every connection down instead of waiting for its client.
#ifndef ORVA_HOST_WEBAPI_SERVE_SERVER_H
#define ORVA_HOST_WEBAPI_SERVE_SERVER_H

#include <httplib.h>

#include <atomic>
#include <mutex>
#include <set>

struct ssl_ctx_st;

namespace webapi {

class ConnectionStream;

class ServeServer : public httplib::Server {
public:
    ServeServer();
    ~ServeServer() override;

    // From now on every connection speaks TLS with ctx, which the server
    // takes over (webapi_tls.h makes it).
    void useTls(ssl_ctx_st* ctx);

    // After bind_to_port: the listening socket takes as many waiting
    // connections as the system allows (httplib asks for 5).
    void widenBacklog();
    // Stops accepting and shuts down every open connection; a handler that
    // is running finishes its call.
    void shutdown();

protected:
    bool process_and_close_socket(socket_t sock) override;

private:
    bool track(socket_t sock);
    void untrack(socket_t sock);
    // After a request: serve the next one, close, or close after reading
    // for a moment what the client still sends (so it gets the reply).
    enum class Next { Serve, Close, Linger };
    Next serveOne(ConnectionStream& stream, bool last);

    std::mutex mutex_;
    std::set<socket_t> open_;
    std::atomic<bool> stopping_{false};
    ssl_ctx_st* tls_ = nullptr;
};

} // namespace webapi

#endif
