#include "webapi_serve_server.h"

#include "webapi_http_limits.h"
#include "webapi_http_ranges.h"
#include "webapi_http_stream.h"
#include "webapi_serve_pool.h"
#include "webapi_tls.h"

#include <cerrno>
#include <chrono>
#include <fcntl.h>
#include <fstream>
#include <openssl/ssl.h>
#include <sys/socket.h>
#include <unistd.h>

namespace webapi {

namespace {

// What is left of a refused upload after the last reply, read and dropped
// for a moment before the close, so that the client reads that reply
// rather than a reset that the unread bytes would cause.
constexpr auto kLingerTime = std::chrono::seconds(1);
constexpr size_t kLingerBytes = 4 * 1024 * 1024;

int systemBacklog()
{
    std::ifstream in("/proc/sys/net/core/somaxconn");
    int value = 0;
    if (in >> value && value > 0)
        return value;
    return SOMAXCONN;
}

void linger(socket_t sock)
{
    ::shutdown(sock, SHUT_WR);
    const auto until = std::chrono::steady_clock::now() + kLingerTime;
    size_t dropped = 0;
    char scratch[16 * 1024];
    while (dropped < kLingerBytes && std::chrono::steady_clock::now() < until) {
        timeval tv{0, 100 * 1000};
        setsockopt(sock, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof(tv));
        const ssize_t n = recv(sock, scratch, sizeof(scratch), 0);
        if (n == 0 || (n < 0 && errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR))
            return;
        if (n > 0)
            dropped += static_cast<size_t>(n);
    }
}

} // namespace

ServeServer::ServeServer()
{
    new_task_queue = [] { return new ConnectionPool(kMaxWorkers); };
    // Only for the Keep-Alive header that httplib writes: the connection
    // loop below keeps to the same figures.
    set_keep_alive_timeout(kIdleTimeout.count());
    set_keep_alive_max_count(kMaxRequestsPerConnection);
    set_payload_max_length(kMaxBodyBytes);
}

ServeServer::~ServeServer()
{
    SSL_CTX_free(tls_);
}

void ServeServer::useTls(ssl_ctx_st* ctx)
{
    SSL_CTX_free(tls_);
    tls_ = ctx;
}

void ServeServer::widenBacklog()
{
    const socket_t sock = svr_sock_;
    if (sock != INVALID_SOCKET)
        ::listen(sock, systemBacklog());
}

void ServeServer::shutdown()
{
    stopping_.store(true);
    stop();
    std::lock_guard<std::mutex> lock(mutex_);
    for (const socket_t sock : open_)
        ::shutdown(sock, SHUT_RDWR);
}

bool ServeServer::track(socket_t sock)
{
    std::lock_guard<std::mutex> lock(mutex_);
    if (stopping_.load())
        return false;
    open_.insert(sock);
    return true;
}

void ServeServer::untrack(socket_t sock)
{
    std::lock_guard<std::mutex> lock(mutex_);
    open_.erase(sock);
}

ServeServer::Next ServeServer::serveOne(ConnectionStream& stream, bool last)
{
    stream.beginRequest();
    bool headRead = false;
    bool connectionClosed = false;
    const bool written = process_request(stream, last, connectionClosed, [&](httplib::Request& req) {
        headRead = true;
        stream.takeHead(req);
        limitRanges(req);
    });
    if (!written || stream.writeFailed() || stream.readStop() == ReadStop::Closed)
        return Next::Close;
    // A request line or head that could not be read: where the next
    // request would start is not known.
    if (!headRead)
        return Next::Linger;
    const BodyFraming& framing = stream.framing();
    if (!framing.reusable() || framing.declaredLength() > kMaxBodyBytes)
        return Next::Linger;
    // A body that was refused unread is read and dropped, unless the client
    // waits for a 100 Continue that it never got and so sends no body.
    if (!framing.complete() &&
        (stream.continueExpected() || stream.readStop() != ReadStop::None || !stream.skipBody()))
        return Next::Linger;
    return connectionClosed || last ? Next::Close : Next::Serve;
}

bool ServeServer::process_and_close_socket(socket_t sock)
{
    // No program that the module starts may inherit the connection.
    fcntl(sock, F_SETFD, FD_CLOEXEC);
    if (track(sock)) {
        // The TLS handshake keeps to a request's deadline; a client that
        // does not finish it in time is closed.
        SSL* ssl = tls_ != nullptr ? acceptTls(tls_, sock, kRequestDeadline) : nullptr;
        Next next = Next::Close;
        if (tls_ == nullptr || ssl != nullptr) {
            ConnectionStream stream(sock, ssl);
            setCurrentConnection(&stream);
            next = Next::Serve;
            for (size_t served = 0; next == Next::Serve && !stopping_.load(); ++served) {
                if (!stream.waitForRequest(kIdleTimeout))
                    break;
                next = serveOne(stream, served + 1 >= kMaxRequestsPerConnection || stopping_.load());
            }
            setCurrentConnection(nullptr);
        }
        endTls(ssl);
        if (next == Next::Linger && !stopping_.load())
            linger(sock);
        // Forgotten before the close, so that a stop never shuts down a
        // descriptor that has been reused.
        untrack(sock);
    }
    ::shutdown(sock, SHUT_RDWR);
    close(sock);
    return true;
}

} // namespace webapi
