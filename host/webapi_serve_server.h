// httplib's server with connections of our own. One poller thread (epoll)
// accepts connections and waits for all of them together while their
// client is silent or sends a request a little at a time: an idle or
// trickling connection holds no worker. A worker (webapi_serve_pool.h) gets
// a connection only when it can serve a request without waiting for the
// client (for plain HTTP: its head, and its body up to the read-ahead, have
// come; for HTTPS: something has come, which the worker decrypts without
// waiting), and gives it back to the poller once it waits again. A request
// that does not arrive in time, is too large or leaves a body unread is
// dealt with here, so that the next one on the connection is still served.
// Connections beyond the caps (all at once, per peer, waiting for a worker)
// and a descriptor shortage get a prompt 503; a stop shuts every connection
// down instead of waiting for its client.
#ifndef ORVA_HOST_WEBAPI_SERVE_SERVER_H
#define ORVA_HOST_WEBAPI_SERVE_SERVER_H

#include "webapi_http_stream.h"
#include "webapi_serve_pool.h"

#include <httplib.h>

#include <atomic>
#include <chrono>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <string>

struct ssl_ctx_st;
struct sockaddr;

namespace webapi {

struct ServeConnection;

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
    // Serves until shutdown(); false when the listening socket failed.
    bool run();
    // Stops accepting and shuts down every open connection; a handler that
    // is running finishes its call. May come before run(), from any thread.
    void shutdown();

    // How many connections may be open at once, after the descriptor limit.
    size_t maxConnections() const { return maxConnections_; }

private:
    using Clock = std::chrono::steady_clock;
    using Connection = ServeConnection;

    void acceptAll();
    bool acceptWithSpare();
    void admit(int sock, const sockaddr* peer);
    // The poller's turn with a connection whose socket became readable.
    void readable(Connection* conn);
    // The poller's look at deadlines, every tick.
    void sweep();
    // To a worker; a prompt 503 when too many wait.
    void handOff(Connection* conn);
    // A worker's turn: the handshake, what has come, the requests that can
    // be served; then back to the poller, or closed.
    void work(Connection* conn);
    // After a request: what came of the next one within a moment.
    ConnectionStream::Pump awaitNext(Connection& conn);
    // After a request: serve the next one, close, or close after reading
    // for a moment what the client still sends (so it gets the reply).
    enum class Next { Serve, Close, Linger };
    Next serveOne(Connection& conn);
    // Back to the poller, waiting for the client until the deadline.
    void park(Connection* conn);
    void lingerThenClose(Connection* conn);
    void close(Connection* conn);
    void closeWhenStopping();

    ssl_ctx_st* tls_ = nullptr;
    int epoll_ = -1;
    int wake_ = -1;
    int spare_ = -1; // a descriptor given up to answer when none is left
    bool listening_ = false;
    size_t maxConnections_ = 0;
    std::atomic<bool> stopping_{false};

    std::mutex mutex_;
    // Every open connection, and those that wait in the poller; by peer.
    std::map<Connection*, std::unique_ptr<Connection>> open_;
    std::set<Connection*> parked_;
    std::map<std::string, size_t> perPeer_;
    std::unique_ptr<ConnectionPool> pool_;
};

} // namespace webapi

#endif
