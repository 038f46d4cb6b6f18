#include "webapi_serve_server.h"

#include "webapi_serve_peers.h"
#include "webapi_http_limits.h"
#include "webapi_http_ranges.h"
#include "webapi_http_stream.h"
#include "webapi_log.h"
#include "webapi_reply.h"
#include "webapi_static.h"
#include "webapi_tls.h"

#include <arpa/inet.h>
#include <cerrno>
#include <fcntl.h>
#include <fstream>
#include <netinet/in.h>
#include <openssl/ssl.h>
#include <poll.h>
#include <sys/epoll.h>
#include <sys/eventfd.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <unistd.h>
#include <string_view>
#include <vector>

// The server calls httplib's process_request on its own streams and reads
// each head as httplib 0.11 splits it (webapi_http_head.h): another version
// is to be checked against both first.
static_assert(std::string_view(CPPHTTPLIB_VERSION).substr(0, 5) == "0.11.", "cpp-httplib 0.11 expected");

namespace webapi {

// One client connection and where it stands.
struct ServeConnection {
    int sock = -1;
    SSL* ssl = nullptr;
    bool handshaken = false;
    std::unique_ptr<ConnectionStream> stream;
    std::string peer;
    std::chrono::steady_clock::time_point opened;
    // The end of the current wait in the poller.
    std::chrono::steady_clock::time_point deadline;
    // When the first byte of the request that is coming arrived.
    bool requestStarted = false;
    std::chrono::steady_clock::time_point requestStart;
    size_t served = 0;
    // Served now, though not all of the request has come: its deadline passed.
    bool forced = false;
    // Closing: what the client still sends is read and dropped for a moment.
    bool lingering = false;
    size_t lingered = 0;
    bool registered = false; // in the epoll set
};

namespace {

// What is left of a refused upload after the last reply, read and dropped
// for a moment before the close, so that the client reads that reply
// rather than a reset that the unread bytes would cause.
constexpr auto kLingerTime = std::chrono::seconds(1);
constexpr size_t kLingerBytes = 4 * 1024 * 1024;
// How often the poller looks at the deadlines of the waiting connections.
constexpr auto kTick = std::chrono::milliseconds(100);
// The next request of a kept-alive connection mostly follows the reply at
// once (a script's calls, a page's burst of them): a worker waits for it so
// long before it gives the connection back to the poller, which would cost
// the request two threads' wake-ups (a third of a millisecond on a busy
// machine). A worker is never held longer than this by a client that sends
// nothing.
constexpr auto kNextRequestWait = std::chrono::milliseconds(5);

// epoll's tags of the two descriptors that are no connection.
char gListenTag;
char gWakeTag;

int systemBacklog()
{
    std::ifstream in("/proc/sys/net/core/somaxconn");
    int value = 0;
    if (in >> value && value > 0)
        return value;
    return SOMAXCONN;
}

// The whole of a prompt 503: the framework's reply JSON with a "desc", and
// the connection ends.
std::string busyReply(const std::string& desc)
{
    Json::Value body(Json::objectValue);
    body["desc"] = desc;
    const std::string json = errorReply(kServerBusy, body) + "\n";
    std::string text = "HTTP/1.1 503 Service Unavailable\r\nContent-Type: application/json\r\nContent-Length: " +
                       std::to_string(json.size()) +
                       "\r\nConnection: close\r\nRetry-After: 1\r\nCache-Control: no-store\r\n";
    for (const auto& header : securityHeaders(false))
        text += header.first + ": " + header.second + "\r\n";
    return text + "\r\n" + json;
}

// As much of text as the socket takes now; a 503 is small, and a client
// that takes nothing gets nothing.
void sendNow(int sock, SSL* ssl, const std::string& text)
{
    if (ssl == nullptr) {
        (void)send(sock, text.data(), text.size(), MSG_DONTWAIT | MSG_NOSIGNAL);
        return;
    }
    const NoSigpipe guard;
    (void)SSL_write(ssl, text.data(), static_cast<int>(text.size()));
}

size_t connectionsForDescriptors()
{
    rlimit limit{};
    if (getrlimit(RLIMIT_NOFILE, &limit) != 0 || limit.rlim_cur == RLIM_INFINITY)
        return kMaxConnections;
    // At least kMinDescriptors (webapi_serve_descriptors.h).
    const size_t soft = std::max(static_cast<size_t>(limit.rlim_cur), kMinDescriptors);
    return std::min(kMaxConnections, soft - kDescriptorReserve);
}

} // namespace

ServeServer::ServeServer()
    : epoll_(epoll_create1(EPOLL_CLOEXEC)), wake_(eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC)),
      spare_(open("/dev/null", O_RDONLY | O_CLOEXEC)), maxConnections_(connectionsForDescriptors())
{
    // Only for the Keep-Alive header that httplib writes: the connection
    // loop below keeps to the same figures.
    set_keep_alive_timeout(kIdleTimeout.count());
    set_keep_alive_max_count(kMaxRequestsPerConnection);
    set_payload_max_length(kMaxBodyBytes);
}

ServeServer::~ServeServer()
{
    for (const int fd : {epoll_, wake_, spare_})
        if (fd >= 0)
            ::close(fd);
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
    const uint64_t one = 1;
    (void)!write(wake_, &one, sizeof(one));
    // Workers that wait for a client see the end of the stream at once.
    std::lock_guard<std::mutex> lock(mutex_);
    for (const auto& entry : open_)
        ::shutdown(entry.first->sock, SHUT_RDWR);
}

bool ServeServer::run()
{
    const socket_t listening = svr_sock_;
    if (stopping_.load())
        return true;
    if (listening == INVALID_SOCKET || epoll_ < 0 || wake_ < 0)
        return false;
    fcntl(listening, F_SETFL, fcntl(listening, F_GETFL) | O_NONBLOCK);
    epoll_event ev{};
    ev.events = EPOLLIN;
    ev.data.ptr = &gListenTag;
    listening_ = epoll_ctl(epoll_, EPOLL_CTL_ADD, listening, &ev) == 0;
    ev.data.ptr = &gWakeTag;
    epoll_ctl(epoll_, EPOLL_CTL_ADD, wake_, &ev);
    pool_ = std::make_unique<ConnectionPool>(kMaxWorkers, kMaxQueued);
    bool failed = !listening_;
    auto lastSweep = Clock::now();
    epoll_event events[128];
    while (!failed && !stopping_.load()) {
        const int n = epoll_wait(epoll_, events, 128, static_cast<int>(kTick.count()));
        if (n < 0 && errno != EINTR)
            failed = true;
        for (int i = 0; i < n; ++i) {
            void* tag = events[i].data.ptr;
            if (tag == &gListenTag) {
                acceptAll();
            } else if (tag == &gWakeTag) {
                uint64_t count;
                (void)!read(wake_, &count, sizeof(count));
            } else {
                auto* conn = static_cast<Connection*>(tag);
                std::unique_lock<std::mutex> lock(mutex_);
                const bool waiting = parked_.erase(conn) == 1;
                lock.unlock();
                if (waiting)
                    readable(conn);
            }
        }
        if (Clock::now() - lastSweep >= kTick) {
            lastSweep = Clock::now();
            sweep();
        }
    }
    closeWhenStopping();
    return !failed;
}

void ServeServer::acceptAll()
{
    // A bounded number at a time, so that the connections' own events are
    // not kept waiting by a flood of connects.
    for (int i = 0; i < 256; ++i) {
        sockaddr_storage addr{};
        socklen_t len = sizeof(addr);
        const int sock = accept4(svr_sock_, reinterpret_cast<sockaddr*>(&addr), &len, SOCK_NONBLOCK | SOCK_CLOEXEC);
        if (sock >= 0) {
            admit(sock, reinterpret_cast<const sockaddr*>(&addr));
            continue;
        }
        if (errno == EINTR || errno == ECONNABORTED)
            continue;
        if ((errno == EMFILE || errno == ENFILE || errno == ENOBUFS || errno == ENOMEM) && !acceptWithSpare()) {
            // Nothing to answer with: the listening socket rests for a tick
            // rather than wake the poller at once again.
            epoll_ctl(epoll_, EPOLL_CTL_DEL, svr_sock_, nullptr);
            listening_ = false;
        }
        return;
    }
}

// Out of descriptors: the one kept spare answers the client that waits, so
// that it hears why instead of waiting in the backlog.
bool ServeServer::acceptWithSpare()
{
    if (spare_ < 0)
        spare_ = open("/dev/null", O_RDONLY | O_CLOEXEC);
    if (spare_ < 0)
        return false;
    ::close(spare_);
    const int sock = accept4(svr_sock_, nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC);
    if (sock >= 0) {
        logLine("webapi serve: no file descriptor free for a connection; refused with 503");
        if (tls_ == nullptr)
            sendNow(sock, nullptr, busyReply("the server has no file descriptor free; try again later"));
        ::close(sock);
    }
    spare_ = open("/dev/null", O_RDONLY | O_CLOEXEC);
    return sock >= 0 && spare_ >= 0;
}

void ServeServer::admit(int sock, const sockaddr* peer)
{
    const std::string key = peerKey(peer);
    std::string refusal;
    Connection* conn = nullptr;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        size_t& fromPeer = perPeer_[key];
        if (open_.size() >= maxConnections_) {
            refusal = "the server has " + std::to_string(maxConnections_) + " connections open; try again later";
        } else if (!key.empty() && fromPeer >= kMaxConnectionsPerPeer) {
            refusal = "this address has " + std::to_string(kMaxConnectionsPerPeer) +
                      " connections open, as many as it may; close one or try again later";
        } else {
            auto owned = std::make_unique<Connection>();
            conn = owned.get();
            open_.emplace(conn, std::move(owned));
            ++fromPeer;
        }
        if (fromPeer == 0)
            perPeer_.erase(key);
    }
    if (conn == nullptr) {
        logLine("webapi serve: a connection from " + (key.empty() ? std::string("loopback") : key) +
                " refused with 503: " + refusal);
        // Over HTTPS a reply would need a handshake first: the client is
        // closed at once.
        if (tls_ == nullptr)
            sendNow(sock, nullptr, busyReply(refusal));
        ::close(sock);
        return;
    }
    conn->sock = sock;
    conn->peer = key;
    conn->opened = Clock::now();
    if (tls_ != nullptr) {
        conn->ssl = newTlsSession(tls_, sock);
        if (conn->ssl == nullptr) {
            close(conn);
            return;
        }
    }
    conn->stream = std::make_unique<ConnectionStream>(sock, conn->ssl);
    park(conn);
}

void ServeServer::readable(Connection* conn)
{
    if (conn->lingering) {
        char scratch[16 * 1024];
        for (;;) {
            const ssize_t n = recv(conn->sock, scratch, sizeof(scratch), MSG_DONTWAIT);
            if (n > 0 && (conn->lingered += static_cast<size_t>(n)) < kLingerBytes)
                continue;
            if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR)) {
                park(conn);
                return;
            }
            close(conn);
            return;
        }
    }
    // TLS is read by a worker: decrypting, and the handshake above all,
    // are work that the poller does not wait for.
    if (tls_ != nullptr) {
        handOff(conn);
        return;
    }
    const ConnectionStream::Pump pumped = conn->stream->pump();
    if (conn->stream->requestReady())
        handOff(conn);
    else if (pumped == ConnectionStream::Pump::Closed)
        close(conn);
    else
        park(conn);
}

void ServeServer::sweep()
{
    if (!listening_ && !stopping_.load()) {
        epoll_event ev{};
        ev.events = EPOLLIN;
        ev.data.ptr = &gListenTag;
        listening_ = epoll_ctl(epoll_, EPOLL_CTL_ADD, svr_sock_, &ev) == 0;
    }
    const auto now = Clock::now();
    std::vector<Connection*> due;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        for (Connection* conn : parked_)
            if (conn->deadline <= now)
                due.push_back(conn);
        for (Connection* conn : due) {
            parked_.erase(conn);
            epoll_event none{};
            epoll_ctl(epoll_, EPOLL_CTL_MOD, conn->sock, &none);
        }
    }
    for (Connection* conn : due) {
        // A request whose head came but not all its body is answered (408,
        // by the worker's read at the deadline); anything else is closed.
        if (!conn->lingering && conn->stream->headArrived()) {
            conn->forced = true;
            handOff(conn);
        } else {
            close(conn);
        }
    }
}

void ServeServer::handOff(Connection* conn)
{
    if (pool_->tryEnqueue([this, conn] { work(conn); }))
        return;
    logLine("webapi serve: every worker is busy and " + std::to_string(kMaxQueued) + " connections wait; one from " +
            conn->peer + " refused with 503");
    if (tls_ == nullptr || conn->handshaken)
        sendNow(conn->sock, conn->ssl,
                busyReply("every worker of the server is busy and " + std::to_string(kMaxQueued) +
                          " requests wait; try again later"));
    close(conn);
}

void ServeServer::work(Connection* conn)
{
    if (tls_ != nullptr) {
        if (!conn->handshaken) {
            switch (stepTlsHandshake(conn->ssl)) {
            case TlsStep::Again:
                park(conn);
                return;
            case TlsStep::Failed:
                close(conn);
                return;
            case TlsStep::Done:
                conn->handshaken = true;
                break;
            }
        }
        if (conn->stream->pump() == ConnectionStream::Pump::Closed && !conn->stream->requestReady() &&
            !conn->forced) {
            close(conn);
            return;
        }
    }
    bool served = false;
    for (;;) {
        if (!conn->forced && !conn->stream->requestReady()) {
            const ConnectionStream::Pump next = served ? awaitNext(*conn) : ConnectionStream::Pump::Nothing;
            if (!conn->stream->requestReady()) {
                if (next == ConnectionStream::Pump::Closed)
                    close(conn);
                else
                    park(conn);
                return;
            }
        }
        conn->forced = false;
        served = true;
        switch (serveOne(*conn)) {
        case Next::Serve:
            continue;
        case Next::Close:
            close(conn);
            return;
        case Next::Linger:
            lingerThenClose(conn);
            return;
        }
    }
}

ConnectionStream::Pump ServeServer::awaitNext(Connection& conn)
{
    ConnectionStream::Pump pumped = conn.stream->pump();
    if (pumped != ConnectionStream::Pump::Nothing || stopping_.load())
        return pumped;
    pollfd p{conn.sock, POLLIN, 0};
    if (poll(&p, 1, static_cast<int>(kNextRequestWait.count())) <= 0)
        return ConnectionStream::Pump::Nothing;
    return conn.stream->pump();
}

ServeServer::Next ServeServer::serveOne(Connection& conn)
{
    ConnectionStream& stream = *conn.stream;
    const auto now = Clock::now();
    const bool last = conn.served + 1 >= kMaxRequestsPerConnection || now >= conn.opened + kConnectionLifetime ||
                      stopping_.load();
    stream.beginRequest(conn.requestStarted ? conn.requestStart : now);
    conn.requestStarted = false;
    ++conn.served;
    bool headRead = false;
    bool connectionClosed = false;
    setCurrentConnection(&stream);
    const bool written = process_request(stream, last, connectionClosed, [&](httplib::Request& req) {
        headRead = true;
        stream.takeHead(req);
        limitRanges(req);
    });
    setCurrentConnection(nullptr);
    stream.endRequest();
    if (!written || stream.writeFailed() || stream.readStop() == ReadStop::Closed)
        return Next::Close;
    // A request line or head that could not be read: where the next
    // request would start is not known.
    if (!headRead)
        return Next::Linger;
    const BodyFraming& framing = stream.framing();
    if (!framing.reusable() || framing.declaredLength() > stream.bodyLimit())
        return Next::Linger;
    // A body that was refused unread is read and dropped, unless the client
    // waits for a 100 Continue that it never got and so sends no body.
    if (!framing.complete() &&
        (stream.continueExpected() || stream.readStop() != ReadStop::None || !stream.skipBody()))
        return Next::Linger;
    return connectionClosed || last ? Next::Close : Next::Serve;
}

void ServeServer::park(Connection* conn)
{
    const auto now = Clock::now();
    if (stopping_.load()) {
        close(conn);
        return;
    }
    if (!conn->lingering) {
        if (conn->stream->hasBufferedBytes() && !conn->requestStarted) {
            conn->requestStarted = true;
            conn->requestStart = now;
        }
        if (tls_ != nullptr && !conn->handshaken) {
            conn->deadline = conn->opened + kRequestDeadline;
        } else if (conn->requestStarted) {
            conn->deadline = conn->requestStart + kRequestDeadline;
        } else {
            if (now >= conn->opened + kConnectionLifetime) {
                close(conn);
                return;
            }
            conn->deadline = now + kIdleTimeout;
            conn->stream->releaseBuffer();
        }
    }
    epoll_event ev{};
    ev.events = EPOLLIN | EPOLLRDHUP | EPOLLONESHOT;
    ev.data.ptr = conn;
    std::lock_guard<std::mutex> lock(mutex_);
    // Under the lock: a stop that closes the waiting connections cannot
    // come between the two.
    parked_.insert(conn);
    epoll_ctl(epoll_, conn->registered ? EPOLL_CTL_MOD : EPOLL_CTL_ADD, conn->sock, &ev);
    conn->registered = true;
}

void ServeServer::lingerThenClose(Connection* conn)
{
    if (stopping_.load()) {
        close(conn);
        return;
    }
    endTls(conn->ssl);
    conn->ssl = nullptr;
    ::shutdown(conn->sock, SHUT_WR);
    conn->lingering = true;
    conn->deadline = Clock::now() + kLingerTime;
    park(conn);
}

void ServeServer::close(Connection* conn)
{
    std::unique_ptr<Connection> owned;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        const auto it = open_.find(conn);
        if (it == open_.end())
            return;
        owned = std::move(it->second);
        open_.erase(it);
        parked_.erase(conn);
        const auto peer = perPeer_.find(conn->peer);
        if (peer != perPeer_.end() && --peer->second == 0)
            perPeer_.erase(peer);
    }
    // Forgotten before the close, so that a stop never shuts down a
    // descriptor that has been reused.
    endTls(conn->ssl);
    ::shutdown(conn->sock, SHUT_RDWR);
    ::close(conn->sock);
}

void ServeServer::closeWhenStopping()
{
    ::close(svr_sock_);
    svr_sock_ = INVALID_SOCKET;
    std::vector<Connection*> waiting;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        waiting.assign(parked_.begin(), parked_.end());
        parked_.clear();
        for (const auto& entry : open_)
            ::shutdown(entry.first->sock, SHUT_RDWR);
    }
    for (Connection* conn : waiting)
        close(conn);
    // Workers finish what they serve (a handler call that runs ends first)
    // and close their connections, which can only fail now.
    pool_->shutdown();
    std::vector<Connection*> left;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        for (const auto& entry : open_)
            left.push_back(entry.first);
    }
    for (Connection* conn : left)
        close(conn);
}

} // namespace webapi
