// What awkward and hostile clients can make `webapi serve` do, over raw
// loopback sockets: bodies over the limit in every form, compressed bodies,
// header values that would read otherwise once decoded, over-long heads,
// slow and idle clients, many ranges, refused requests and pipelines on one
// connection, many connects at once and a stop with clients half-way through.
#include "module_test.h"
#include "compressed_zeros.h"
#include "serve_process.h"

#include <arpa/inet.h>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace {

using Clock = std::chrono::steady_clock;
using std::chrono::milliseconds;
using std::chrono::seconds;

const std::string kWebapi = ORVA_BUILD_DIR "/webapi";
const std::string kEchoModule = ORVA_BUILD_DIR "/libecho_module.so";
const std::string kEcho = R"({"api":"Test.Echo","version":1,"method":"echo","params":{"k":1}})";
// The server's limits, as its README states them.
constexpr size_t kBodyLimit = 4 * 1024 * 1024;
constexpr auto kRequestDeadline = seconds(5);
constexpr size_t kPerPeer = 32;

// A loopback address of its own for the n-th group of connections, none
// of them 127.0.0.1.
std::string sourceAddress(size_t n)
{
    return "127.0." + std::to_string(1 + n / 250) + "." + std::to_string(1 + n % 250);
}

struct Reply {
    int status = 0; // 0: none came
    std::string head;
    std::string body;
};

// One client connection with blocking sends and reads bounded in time.
class Connection {
public:
    // source: the loopback address to connect from (the server counts
    // connections per address); nullptr for any.
    explicit Connection(int port, const char* source = nullptr)
    {
        fd_ = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        bool bound = true;
        if (source != nullptr) {
            sockaddr_in from{};
            from.sin_family = AF_INET;
            inet_pton(AF_INET, source, &from.sin_addr);
            bound = bind(fd_, reinterpret_cast<sockaddr*>(&from), sizeof(from)) == 0;
        }
        sockaddr_in addr{};
        addr.sin_family = AF_INET;
        addr.sin_port = htons(static_cast<uint16_t>(port));
        addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        connected_ = bound && connect(fd_, reinterpret_cast<sockaddr*>(&addr), sizeof(addr)) == 0;
    }
    ~Connection()
    {
        if (fd_ >= 0)
            close(fd_);
    }
    Connection(const Connection&) = delete;
    Connection& operator=(const Connection&) = delete;

    bool connected() const { return connected_; }

    // False once the server stopped taking bytes (it closed, or it gave up
    // reading and its buffers are full until the time is up).
    bool send(const std::string& data, Clock::time_point until = Clock::now() + seconds(10))
    {
        size_t done = 0;
        while (done < data.size()) {
            pollfd p{fd_, POLLOUT, 0};
            if (poll(&p, 1, 50) <= 0 || (p.revents & (POLLERR | POLLHUP)) != 0) {
                if ((p.revents & (POLLERR | POLLHUP)) != 0 || Clock::now() >= until)
                    return false;
                continue;
            }
            const ssize_t n = ::send(fd_, data.data() + done, data.size() - done, MSG_NOSIGNAL);
            if (n <= 0)
                return false;
            done += static_cast<size_t>(n);
        }
        return true;
    }

    // The next reply, read by its Content-Length.
    Reply read(Clock::time_point until = Clock::now() + seconds(10))
    {
        Reply reply;
        size_t headEnd;
        while ((headEnd = buffer_.find("\r\n\r\n")) == std::string::npos)
            if (!fill(until))
                return reply;
        reply.head = buffer_.substr(0, headEnd + 2);
        const size_t length = headerNumber(reply.head, "Content-Length");
        while (buffer_.size() < headEnd + 4 + length)
            if (!fill(until))
                return reply;
        reply.status = std::stoi(reply.head.substr(9, 3));
        reply.body = buffer_.substr(headEnd + 4, length);
        buffer_.erase(0, headEnd + 4 + length);
        return reply;
    }

    // True when the server closed the connection before the time was up.
    bool closedBy(Clock::time_point until)
    {
        while (fill(until)) {
        }
        return eof_;
    }

private:
    static size_t headerNumber(const std::string& head, const std::string& name)
    {
        const size_t at = head.find("\r\n" + name + ": ");
        return at == std::string::npos ? 0 : std::stoul(head.substr(at + name.size() + 4));
    }

    bool fill(Clock::time_point until)
    {
        while (Clock::now() < until) {
            pollfd p{fd_, POLLIN, 0};
            if (poll(&p, 1, 20) <= 0)
                continue;
            char buf[65536];
            const ssize_t n = recv(fd_, buf, sizeof(buf), 0);
            if (n <= 0) {
                eof_ = true;
                return false;
            }
            buffer_.append(buf, static_cast<size_t>(n));
            return true;
        }
        return false;
    }

    int fd_ = -1;
    bool connected_ = false;
    bool eof_ = false;
    std::string buffer_;
};

class ServeLimitsTest : public orva_test::ModuleTest {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(server_.start(kWebapi, {"--module", kEchoModule}, logPath())) << server_.line() << "\n"
                                                                                  << serverLog();
        ASSERT_EQ(server_.line().compare(0, 23, "listening on 127.0.0.1:"), 0) << server_.line();
        pid_ = server_.pid();
        port_ = server_.port();
        token_ = root.read("/etc/orva/webapi.token");
        token_.erase(token_.find_last_not_of('\n') + 1);
    }

    // The exit status after SIGTERM, or -1 when it took longer than limit.
    int stopWithin(Clock::duration limit)
    {
        kill(pid_, SIGTERM);
        return server_.exitStatusWithin(static_cast<int>(std::chrono::duration_cast<seconds>(limit).count()));
    }

    // The server's peak resident memory, in KiB ("VmRSS:" for the present one).
    long memoryKiB(const std::string& field = "VmHWM:") const { return server_.memoryKiB(field); }
    long peakMemoryKiB() const { return memoryKiB(); }

    std::string head(const std::string& requestLine, const std::string& headers, bool withToken = true) const
    {
        return requestLine + " HTTP/1.1\r\nHost: 127.0.0.1\r\n" +
               (withToken ? "Authorization: Bearer " + token_ + "\r\n" : "") + headers + "\r\n";
    }
    std::string post(const std::string& body, const std::string& headers = "", bool withToken = true) const
    {
        return head("POST /webapi", headers + "Content-Length: " + std::to_string(body.size()) + "\r\n", withToken) +
               body;
    }
    std::string chunked(const std::string& body, bool withToken = true) const
    {
        char size[32];
        snprintf(size, sizeof(size), "%zx", body.size());
        return head("POST /webapi", "Transfer-Encoding: chunked\r\n", withToken) + size + "\r\n" + body +
               "\r\n0\r\n\r\n";
    }

    std::string logPath() const { return root.dir() + "/serve.log"; }
    std::string serverLog() const { return root.read("/serve.log"); }

    orva_test::ServeProcess server_;
    pid_t pid_ = -1;
    int port_ = 0;
    std::string token_;
};

// Bodies over the limit in any form are refused with 413 while they come
// in: the server's memory does not grow with what the client sends, and
// other requests go on being answered.
TEST_F(ServeLimitsTest, BodiesOverTheLimitAreRefusedWhileTheyArrive)
{
    const long before = peakMemoryKiB();
    ASSERT_GT(before, 0);
    const std::string block(1024 * 1024, '{');
    {
        // Chunked: 64 MiB offered; the reply comes before the client is done.
        Connection c(port_);
        ASSERT_TRUE(c.send(head("POST /webapi", "Transfer-Encoding: chunked\r\n")));
        char size[32];
        snprintf(size, sizeof(size), "%zx\r\n", block.size());
        for (int i = 0; i < 64 && c.send(size + block + "\r\n", Clock::now() + seconds(2)); ++i) {
        }
        const Reply r = c.read();
        EXPECT_EQ(r.status, 413) << r.head;
        EXPECT_NE(r.body.find("\"code\": 107"), std::string::npos) << r.body;
        EXPECT_NE(r.body.find("over the limit of 4194304 bytes"), std::string::npos) << r.body;
    }
    {
        // A declared length over the limit: refused before the body.
        Connection c(port_);
        ASSERT_TRUE(c.send(head("POST /webapi", "Content-Length: 1073741824\r\n")));
        EXPECT_EQ(c.read(Clock::now() + seconds(2)).status, 413);
    }
    {
        // No length: an HTTP/1.1 request without one has no body, so the
        // bytes after the head are no body; they are no request either.
        Connection c(port_);
        ASSERT_TRUE(c.send(head("POST /webapi", "")));
        for (int i = 0; i < 64 && c.send(block, Clock::now() + seconds(2)); ++i) {
        }
        EXPECT_EQ(c.read().status, 400);
        EXPECT_TRUE(c.closedBy(Clock::now() + kRequestDeadline + seconds(3)));
    }
    const long after = peakMemoryKiB();
    EXPECT_LT(after - before, 48 * 1024) << "peak memory grew from " << before << " KiB to " << after << " KiB";

    Connection c(port_);
    ASSERT_TRUE(c.send(post(kEcho)));
    EXPECT_EQ(c.read().status, 200);
}

// A client that waits for a 100 Continue before it sends its body hears at
// once whether the body is taken: a refusal comes instead of the 100.
TEST_F(ServeLimitsTest, ExpectContinueIsAnsweredBeforeTheBody)
{
    Connection refused(port_);
    ASSERT_TRUE(refused.send(head("POST /webapi", "Expect: 100-continue\r\nContent-Length: 104857600\r\n")));
    const Reply r = refused.read(Clock::now() + seconds(2));
    EXPECT_EQ(r.status, 413) << r.head;
    EXPECT_NE(r.head.find("Connection: close"), std::string::npos) << r.head;

    Connection taken(port_);
    ASSERT_TRUE(taken.send(
        head("POST /webapi", "Expect: 100-continue\r\nContent-Length: " + std::to_string(kEcho.size()) + "\r\n")));
    EXPECT_EQ(taken.read(Clock::now() + seconds(2)).status, 100);
    ASSERT_TRUE(taken.send(kEcho));
    EXPECT_EQ(taken.read().status, 200);
}

// Up to the limit a body passes in any form and with any content type,
// curl's form type among them.
TEST_F(ServeLimitsTest, BodiesUpToTheLimitPassInEveryForm)
{
    std::string list;
    for (int i = 0; list.size() < kBodyLimit - 200 * 1024; ++i)
        list += std::string(i == 0 ? "" : ",") +
                R"({"mac":"02:13:00:00:00:10","ip":"10.213.0.50","hostname":"host-)" + std::to_string(i) + "\"}";
    const std::string body = R"({"api":"Test.Echo","version":1,"method":"echo","params":{"list":[)" + list + "]}}";
    ASSERT_LE(body.size(), kBodyLimit);
    const struct {
        const char* name;
        std::string request;
    } cases[] = {
        {"form", post(body, "Content-Type: application/x-www-form-urlencoded\r\n")},
        {"json", post(body, "Content-Type: application/json\r\n")},
        {"none", post(body)},
        {"chunked", chunked(body)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Connection conn(port_);
        ASSERT_TRUE(conn.send(c.request));
        const Reply r = conn.read();
        EXPECT_EQ(r.status, 200) << r.body.substr(0, 200);
        EXPECT_EQ(r.body.compare(0, 26, R"({"success": true, "data": )"), 0) << r.body.substr(0, 200);
    }
    // A multipart form is no JSON body, and the reply says so.
    Connection conn(port_);
    ASSERT_TRUE(conn.send(post("--x\r\n\r\n{}\r\n--x--\r\n", "Content-Type: multipart/form-data; boundary=x\r\n")));
    const Reply r = conn.read();
    EXPECT_EQ(r.status, 415);
    EXPECT_NE(r.body.find("send the request JSON itself as the body"), std::string::npos) << r.body;
}

// Clients that send their request a byte at a time, or nothing at all,
// hold no worker that another client needs, and lose their connection at
// the deadline.
TEST_F(ServeLimitsTest, SlowClientsDelayNoOtherRequest)
{
    std::vector<std::unique_ptr<Connection>> slow;
    for (int i = 0; i < 100; ++i) {
        slow.push_back(std::make_unique<Connection>(port_, sourceAddress(static_cast<size_t>(i) / 25).c_str()));
        ASSERT_TRUE(slow.back()->connected());
        if (i % 2 == 0)
            slow.back()->send("P");
    }
    // One whose body stalls half-way is told so at the deadline.
    Connection stalled(port_);
    ASSERT_TRUE(stalled.send(head("POST /webapi", "Content-Length: 100\r\n") + "{\"api\":"));
    const auto start = Clock::now();
    while (Clock::now() < start + kRequestDeadline + seconds(1)) {
        for (size_t i = 0; i < slow.size(); i += 2)
            slow[i]->send("O");
        Connection c(port_);
        const auto asked = Clock::now();
        ASSERT_TRUE(c.send(post(kEcho)));
        EXPECT_EQ(c.read(asked + seconds(3)).status, 200);
        std::this_thread::sleep_for(milliseconds(500));
    }
    const Reply late = stalled.read(start + kRequestDeadline + seconds(2));
    EXPECT_EQ(late.status, 408) << late.head;
    EXPECT_NE(late.body.find("did not arrive within 5 s"), std::string::npos) << late.body;
    for (const auto& c : slow)
        EXPECT_TRUE(c->closedBy(start + kRequestDeadline + seconds(4)));
}

// No range is served on /webapi, and an error reply is never cut.
TEST_F(ServeLimitsTest, RangesNeverMultiplyOrCutAReply)
{
    std::string ranges = "Range: bytes=0-";
    for (int i = 0; i < 1000; ++i)
        ranges += ",0-";
    Connection c(port_);
    ASSERT_TRUE(c.send(post(kEcho, ranges + "\r\n")));
    Reply r = c.read();
    EXPECT_EQ(r.status, 200);
    EXPECT_EQ(r.body, "{\"success\": true, \"data\": {\"k\":1}}\n");
    EXPECT_EQ(r.head.find("Content-Range"), std::string::npos) << r.head;

    ASSERT_TRUE(c.send(head("GET /other", "Range: bytes=0-1\r\n", false)));
    r = c.read();
    EXPECT_EQ(r.status, 401);
    EXPECT_EQ(r.body, "{\"success\": false, \"error\": {\"code\": 106}}\n");
}

// A refused request's body is skipped, so that the next request on the
// connection is served; requests sent all at once are all answered.
TEST_F(ServeLimitsTest, NextRequestOnAConnectionIsServedAfterARefusal)
{
    const std::string multipart = post("--x\r\n\r\n{}\r\n--x--\r\n",
                                       "Content-Type: multipart/form-data; boundary=x\r\n");
    const struct {
        const char* name;
        std::string refused;
        int status;
    } cases[] = {
        {"no token, with length", post(kEcho, "", false), 401},
        {"no token, chunked", chunked(kEcho, false), 401},
        {"no such path", head("PUT /nowhere", "Content-Length: 5\r\n") + "12345", 404},
        {"multipart", multipart, 415},
        {"not json", post("{\"a\":"), 400},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Connection conn(port_);
        ASSERT_TRUE(conn.send(c.refused));
        EXPECT_EQ(conn.read().status, c.status);
        ASSERT_TRUE(conn.send(post(kEcho)));
        EXPECT_EQ(conn.read().status, 200);
    }
    // The same, pipelined: all requests in one write.
    std::string all;
    for (const auto& c : cases)
        all += c.refused + post(kEcho);
    Connection conn(port_);
    ASSERT_TRUE(conn.send(all));
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(conn.read(Clock::now() + seconds(2)).status, c.status);
        EXPECT_EQ(conn.read(Clock::now() + seconds(2)).status, 200);
    }
}

// Many connects at once all get their reply, promptly, while every client
// keeps its connection open for more.
TEST_F(ServeLimitsTest, ManyConcurrentConnectsAreAllServed)
{
    constexpr int kClients = 128;
    std::vector<std::unique_ptr<Connection>> clients(kClients);
    std::vector<int> statuses(kClients, 0);
    std::vector<std::thread> threads;
    const auto start = Clock::now();
    for (size_t i = 0; i < kClients; ++i)
        threads.emplace_back([&, i] {
            clients[i] = std::make_unique<Connection>(port_, sourceAddress(i / kPerPeer).c_str());
            if (clients[i]->connected() && clients[i]->send(post(kEcho), start + seconds(3)))
                statuses[i] = clients[i]->read(start + seconds(3)).status;
        });
    for (std::thread& t : threads)
        t.join();
    for (size_t i = 0; i < kClients; ++i)
        EXPECT_EQ(statuses[i], 200) << "client " << i;
}

// A stop does not wait for clients that sent half a request, or nothing.
TEST_F(ServeLimitsTest, SigtermDoesNotWaitForHalfOpenClients)
{
    std::vector<std::unique_ptr<Connection>> clients;
    for (int i = 0; i < 40; ++i) {
        clients.push_back(std::make_unique<Connection>(port_));
        if (i % 2 == 0)
            clients.back()->send(head("POST /webapi", "Content-Length: 100\r\n") + "{\"api\":");
    }
    std::this_thread::sleep_for(milliseconds(200));
    EXPECT_EQ(stopWithin(seconds(2)), 0) << serverLog();
    EXPECT_NE(serverLog().find("webapi serve: stopped"), std::string::npos) << serverLog();
}

// A small compressed body that would inflate far past the body limit is
// refused (415) on its head, before anything inflates it: on the API with
// the token, on the sign-in without, while the client waits for a 100
// Continue. The server's memory does not grow, and the body is skipped so
// that the next request on the connection is served.
TEST_F(ServeLimitsTest, CompressedBodiesAreRefusedBeforeAnythingInflatesThem)
{
    constexpr size_t kInflated = 256 * 1024 * 1024;
    const std::string br = orva_test::compressedZeros("br", kInflated);
    const std::string gzip = orva_test::compressedZeros("gzip", kInflated);
    const std::string deflate = orva_test::compressedZeros("deflate", kInflated);
    ASSERT_LT(br.size(), 1024u);
    ASSERT_LT(gzip.size(), kBodyLimit);
    const long before = peakMemoryKiB();
    ASSERT_GT(before, 0);
    const struct {
        const char* name;
        std::string request;
    } cases[] = {
        {"br, /webapi", post(br, "Content-Encoding: br\r\n")},
        {"gzip, /webapi", post(gzip, "Content-Encoding: gzip\r\n")},
        {"deflate, chunked", head("POST /webapi", "Content-Encoding: deflate\r\nTransfer-Encoding: chunked\r\n") +
                                 [&deflate] {
                                     char size[32];
                                     snprintf(size, sizeof(size), "%zx\r\n", deflate.size());
                                     return size + deflate + "\r\n0\r\n\r\n";
                                 }()},
        {"br, /session, no token",
         head("POST /session",
              "X-Orva-Request: 1\r\nContent-Encoding: BR\r\nContent-Length: " + std::to_string(br.size()) + "\r\n",
              false) +
             br},
        {"unknown coding, GET", head("GET /openapi.json", "Content-Encoding: x-squeeze\r\n")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Connection conn(port_);
        ASSERT_TRUE(conn.send(c.request));
        const Reply r = conn.read();
        EXPECT_EQ(r.status, 415) << r.head;
        EXPECT_NE(r.body.find("with a Content-Encoding"), std::string::npos) << r.body;
        EXPECT_NE(r.body.find("\"code\": 104"), std::string::npos) << r.body;
        ASSERT_TRUE(conn.send(post(kEcho)));
        EXPECT_EQ(conn.read().status, 200);
    }
    Connection waiting(port_);
    ASSERT_TRUE(
        waiting.send(head("POST /webapi", "Expect: 100-continue\r\nContent-Encoding: gzip\r\nContent-Length: " +
                                              std::to_string(gzip.size()) + "\r\n")));
    EXPECT_EQ(waiting.read(Clock::now() + seconds(2)).status, 415);
    // "identity" is no compression.
    Connection identity(port_);
    ASSERT_TRUE(identity.send(post(kEcho, "Content-Encoding: identity\r\n")));
    EXPECT_EQ(identity.read().status, 200);

    const long after = peakMemoryKiB();
    EXPECT_LT(after - before, 16 * 1024) << "peak memory grew from " << before << " KiB to " << after << " KiB";
    EXPECT_LT(memoryKiB("VmRSS:"), before + 16 * 1024);
}

// Header values that the HTTP library would read otherwise than they were
// sent (it percent-decodes them, and cuts them at a NUL byte) are refused
// where the server decides on them: the body's framing, the credentials,
// the anti-forgery header. Other applications' cookies may hold a percent
// sign: a browser sends every cookie of the host, whatever its port.
TEST_F(ServeLimitsTest, HeaderValuesThatWouldDecodeOtherwiseAreRefused)
{
    std::string encodedToken = token_;
    char first[4];
    snprintf(first, sizeof(first), "%%%02X", static_cast<unsigned char>(token_[0]));
    encodedToken.replace(0, 1, first);
    const std::string head10 = "POST /webapi HTTP/1.1\r\nHost: 127.0.0.1\r\nAuthorization: Bearer " + token_ + "\r\n";
    const struct {
        const char* name;
        std::string request;
        const char* desc;
    } cases[] = {
        {"length", head10 + "Content-Length: 1%30\r\n\r\n" + kEcho, "the Content-Length header holds a percent sign"},
        {"chunked", head10 + "Transfer-Encoding: chunk%65d\r\n\r\n5\r\n{}{}{\r\n0\r\n\r\n",
         "the Transfer-Encoding header holds a percent sign"},
        {"token",
         "POST /webapi HTTP/1.1\r\nAuthorization: Bearer " + encodedToken +
             "\r\nContent-Length: " + std::to_string(kEcho.size()) + "\r\n\r\n" + kEcho,
         "the Authorization header holds a percent sign"},
        {"token cut at NUL",
         "POST /webapi HTTP/1.1\r\nAuthorization: Bearer " + token_ + std::string(1, '\0') +
             "x\r\nContent-Length: " + std::to_string(kEcho.size()) + "\r\n\r\n" + kEcho,
         "the request head holds a NUL byte"},
        {"anti-forgery", head("POST /session", "X-Orva-Request: %31\r\nContent-Length: 2\r\n", false) + "{}",
         "the X-Orva-Request header holds a percent sign"},
        {"session cookie", head("GET /session", "Cookie: theme=dark; orva_session=%61%62\r\n", false),
         "the orva_session cookie holds a percent sign"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Connection conn(port_);
        ASSERT_TRUE(conn.send(c.request));
        const Reply r = conn.read();
        EXPECT_EQ(r.status, 400) << r.head;
        EXPECT_NE(r.body.find(c.desc), std::string::npos) << r.body;
        // Where the request ends is in doubt: nothing more is read.
        EXPECT_NE(r.head.find("Connection: close"), std::string::npos) << r.head;
        EXPECT_TRUE(conn.closedBy(Clock::now() + seconds(3)));
    }
    Connection conn(port_);
    ASSERT_TRUE(conn.send(post(kEcho, "Cookie: other=a%3Db; sid=%00%25\r\n")));
    EXPECT_EQ(conn.read().status, 200);
}

// A request line or a head over the limits gets its refusal, with the
// framework's reply JSON, and the connection ends.
TEST_F(ServeLimitsTest, OverLongHeadsGet431)
{
    const struct {
        const char* name;
        std::string request;
        const char* desc;
    } cases[] = {
        {"request line", "GET /" + std::string(70 * 1024, 'a') + " HTTP/1.1\r\nHost: x\r\n\r\n",
         "the request line and headers are over 65536 bytes"},
        {"headers",
         head(
             "GET /session", std::string(10, 'x') + "\r\n" +
                                 [] {
                                     std::string many;
                                     for (int i = 0; i < 100; ++i)
                                         many += "X-Filler-" + std::to_string(i) + ": " + std::string(1000, 'f') +
                                                 "\r\n";
                                     return many;
                                 }()),
         "the request line and headers are over 65536 bytes"},
        {"header line", head("GET /session", "X-Long: " + std::string(9000, 'l') + "\r\n"),
         "a header line is over 8192 bytes"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Connection conn(port_);
        conn.send(c.request, Clock::now() + seconds(3));
        const Reply r = conn.read();
        EXPECT_EQ(r.status, 431) << r.head;
        EXPECT_NE(r.body.find(c.desc), std::string::npos) << r.body;
        EXPECT_NE(r.body.find("\"code\": 104"), std::string::npos) << r.body;
        EXPECT_TRUE(conn.closedBy(Clock::now() + seconds(3)));
    }
}

// More clients than the server has workers send their requests a byte at
// a time, or nothing: they wait in the server's poller, and another
// client's call is answered at once all the while.
TEST_F(ServeLimitsTest, TricklingAndIdleConnectionsHoldNoWorker)
{
    constexpr size_t kSlow = 600; // the server has 512 workers
    std::vector<std::unique_ptr<Connection>> slow;
    for (size_t i = 0; i < kSlow; ++i) {
        slow.push_back(std::make_unique<Connection>(port_, sourceAddress(i / kPerPeer).c_str()));
        ASSERT_TRUE(slow.back()->connected()) << i;
    }
    const std::string request = post(kEcho);
    const auto start = Clock::now();
    for (size_t sent = 0; Clock::now() < start + seconds(3); ++sent) {
        for (size_t i = 0; i < kSlow; i += 2)
            slow[i]->send(request.substr(sent, 1));
        Connection c(port_);
        const auto asked = Clock::now();
        ASSERT_TRUE(c.send(post(kEcho)));
        EXPECT_EQ(c.read(asked + seconds(1)).status, 200) << "after " << sent << " bytes";
        std::this_thread::sleep_for(milliseconds(200));
    }
}

// Short of file descriptors (a hard limit of 300), the server keeps as few
// connections as leave the module its descriptors, answers the others with
// a prompt 503 (the framework's reply JSON, and the connection ends), and
// the calls of the connections it keeps get the module's true reply (where the module could not read the interface
// list, it would answer that the interface does not exist).
TEST_F(ServeLimitsTest, ShortOfDescriptorsTheModuleStillGetsItsFiles)
{
    root.setInterfaces({{"eth0", 0}});
    orva_test::ServeProcess small;
    ASSERT_TRUE(small.start(kWebapi, {}, logPath(), {"/usr/bin/prlimit", "--nofile=300:300", "--"}))
        << small.line() << serverLog();
    std::vector<std::unique_ptr<Connection>> held;
    for (size_t i = 0; i < 300; ++i)
        held.push_back(std::make_unique<Connection>(small.port(), sourceAddress(i / kPerPeer).c_str()));
    const std::string get =
        R"({"api":"ORVA.Core.Network.DHCPServer","version":1,"method":"get","params":{"ifname":"eth0"}})";
    int served = 0;
    int refused = 0;
    for (auto& c : held) {
        if (!c->send(post(get), Clock::now() + seconds(2)))
            continue;
        const Reply r = c->read(Clock::now() + seconds(3));
        if (r.status == 503) {
            ++refused;
            EXPECT_NE(r.body.find("\"code\": 109"), std::string::npos) << r.body;
            EXPECT_NE(r.body.find("the server has 172 connections open; try again later"), std::string::npos)
                << r.body;
            EXPECT_NE(r.head.find("Connection: close"), std::string::npos) << r.head;
            EXPECT_TRUE(c->closedBy(Clock::now() + seconds(2)));
        } else {
            ++served;
            EXPECT_EQ(r.status, 200) << r.body;
            EXPECT_EQ(r.body.compare(0, 26, R"({"success": true, "data": )"), 0) << r.body;
        }
    }
    EXPECT_EQ(served, 300 - 128);
    EXPECT_EQ(refused, 128);
}

} // namespace
