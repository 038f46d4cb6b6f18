// The webapi host, run as a program against a test module: the reply JSON
// and exit status of `webapi call`, and `webapi serve` over HTTP.
#include "lease_actions_fixture.h"
#include "module_test.h"

#include <httplib.h>

#include <cerrno>
#include <chrono>
#include <csignal>
#include <fcntl.h>
#include <fstream>
#include <poll.h>
#include <sstream>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace {

using Clock = std::chrono::steady_clock;

const std::string kWebapi = ORVA_BUILD_DIR "/webapi";
const std::string kEchoModule = ORVA_BUILD_DIR "/libecho_module.so";
constexpr auto kTimeout = std::chrono::seconds(20);

struct ProcessResult {
    int exitCode = -1; // -1 when it did not exit normally in time
    std::string out;
    std::string err;
};

// A child running the host; its stdout (and stderr, unless stderrFile is
// given) come back through pipes.
struct Child {
    pid_t pid = -1;
    int outFd = -1;
    int errFd = -1;
};

Child spawnWebapi(const std::vector<std::string>& args, const std::string& stderrFile = "")
{
    int out[2];
    int err[2];
    if (pipe2(out, O_CLOEXEC) != 0 || pipe2(err, O_CLOEXEC) != 0)
        throw std::runtime_error("pipe failed");
    std::vector<std::string> words{kWebapi};
    words.insert(words.end(), args.begin(), args.end());
    std::vector<char*> argv;
    argv.reserve(words.size() + 1);
    for (std::string& w : words)
        argv.push_back(&w[0]);
    argv.push_back(nullptr);
    const pid_t pid = fork();
    if (pid < 0)
        throw std::runtime_error("fork failed");
    if (pid == 0) {
        dup2(out[1], STDOUT_FILENO);
        if (stderrFile.empty()) {
            dup2(err[1], STDERR_FILENO);
        } else {
            const int fd = open(stderrFile.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0600);
            dup2(fd, STDERR_FILENO);
        }
        execv(argv[0], argv.data());
        _exit(127);
    }
    close(out[1]);
    close(err[1]);
    return {pid, out[0], err[0]};
}

// The exit status, or -1 when the child did not end before the deadline
// (it is killed then).
int waitForExit(pid_t pid, Clock::time_point deadline)
{
    for (;;) {
        int status = 0;
        const pid_t r = waitpid(pid, &status, WNOHANG);
        if (r == pid)
            return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
        if (r < 0)
            return -1;
        if (Clock::now() >= deadline) {
            kill(pid, SIGKILL);
            waitpid(pid, &status, 0);
            return -1;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
}

// Reads both pipes to their end (or the deadline), then waits for the exit.
ProcessResult finish(Child child, Clock::time_point deadline)
{
    ProcessResult result;
    std::vector<pollfd> fds{{child.outFd, POLLIN, 0}, {child.errFd, POLLIN, 0}};
    std::string* sinks[] = {&result.out, &result.err};
    int open = 2;
    while (open > 0 && Clock::now() < deadline) {
        if (poll(fds.data(), fds.size(), 50) < 0 && errno != EINTR)
            break;
        for (size_t i = 0; i < fds.size(); ++i) {
            if (fds[i].fd < 0 || (fds[i].revents & (POLLIN | POLLHUP)) == 0)
                continue;
            char buf[4096];
            const ssize_t n = read(fds[i].fd, buf, sizeof(buf));
            if (n > 0) {
                sinks[i]->append(buf, static_cast<size_t>(n));
            } else {
                close(fds[i].fd);
                fds[i].fd = -1;
                --open;
            }
        }
    }
    for (pollfd& p : fds)
        if (p.fd >= 0)
            close(p.fd);
    result.exitCode = waitForExit(child.pid, deadline);
    return result;
}

ProcessResult runWebapi(const std::vector<std::string>& args)
{
    return finish(spawnWebapi(args), Clock::now() + kTimeout);
}

ProcessResult callEcho(const std::vector<std::string>& args)
{
    std::vector<std::string> all{"call", "--module", kEchoModule};
    all.insert(all.end(), args.begin(), args.end());
    return runWebapi(all);
}

std::string frameworkReply(int code)
{
    return "{\"success\": false, \"error\": {\"code\": " + std::to_string(code) + "}}\n";
}

class WebapiCallTest : public orva_test::ModuleTest {};

// A success prints the handler's body under "data" and exits 0; PARAMS
// reaches the handler whole.
TEST_F(WebapiCallTest, SuccessPrintsTheBodyAndExitsZero)
{
    const ProcessResult r = callEcho({"Test.Echo", "1", "echo", R"({"ifname":"eth0","list":[1,"two"]})"});
    EXPECT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(r.out, "{\"success\": true, \"data\": {\"ifname\":\"eth0\",\"list\":[1,\"two\"]}}\n");
}

// PARAMS left out is the empty object; the version picks the row.
TEST_F(WebapiCallTest, DispatchesOnVersionWithEmptyParamsByDefault)
{
    const ProcessResult r = callEcho({"Test.Echo", "2", "echo"});
    EXPECT_EQ(r.exitCode, 0) << r.err;
    const Json::Value reply = orva_test::parseJson(r.out);
    EXPECT_EQ(reply["data"]["version"], 2);
    EXPECT_EQ(reply["data"]["params"], Json::Value(Json::objectValue));
}

// An error reply carries the handler's code and body and exits 1.
TEST_F(WebapiCallTest, ErrorReplyExitsOne)
{
    const ProcessResult r = callEcho({"Test.Echo", "1", "fail", "{}"});
    EXPECT_EQ(r.exitCode, 1) << r.err;
    EXPECT_EQ(r.out, "{\"success\": false, \"error\": {\"code\": 4302, \"body\": {\"desc\":\"echo refused\"}}}\n");
}

// A handler that sets an error and then a success: the error stands.
TEST_F(WebapiCallTest, FirstErrorStandsOverALaterSuccess)
{
    const ProcessResult r = callEcho({"Test.Echo", "1", "twice"});
    EXPECT_EQ(r.exitCode, 1) << r.err;
    const Json::Value reply = orva_test::parseJson(r.out);
    EXPECT_EQ(reply["error"]["code"], 4300);
    EXPECT_EQ(reply["error"]["body"]["desc"], "first error");
}

// Every syslog message of the module appears on standard error with its
// priority number, one line each.
TEST_F(WebapiCallTest, EchoesSyslogMessagesOnStandardError)
{
    const ProcessResult r = callEcho({"Test.Echo", "1", "log"});
    EXPECT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(r.out, "{\"success\": true, \"data\": null}\n");
    EXPECT_NE(r.err.find("syslog 3 echo_module:42 logged an error\n"), std::string::npos) << r.err;
    EXPECT_NE(r.err.find("syslog 4 echo_module:43 logged a warning\n"), std::string::npos) << r.err;
    EXPECT_NE(r.err.find("syslog 7 echo_module:44 logged a\\nsecond line\n"), std::string::npos) << r.err;
}

// Requests that reach no handler, or whose handler misbehaves, get a
// framework code below 4000, a message on standard error and exit 2.
TEST_F(WebapiCallTest, FrameworkRefusalsExitTwo)
{
    const std::string noTable = ORVA_BUILD_DIR "/liborva_olibc.so";
    const struct {
        std::vector<std::string> args;
        int code;
        const char* message;
    } cases[] = {
        {{"--module", kEchoModule, "Test.Echo", "1", "nosuch"}, 101, "no method \"nosuch\""},
        {{"--module", kEchoModule, "Test.Echo", "3", "echo"}, 101, "version 3"},
        {{"--module", kEchoModule, "No.Such.Api", "1", "echo"}, 101, "No.Such.Api"},
        {{"--module", kEchoModule, "Test.Echo", "1", "echo", "[1,2]"}, 102, "not a JSON object"},
        {{"--module", kEchoModule, "Test.Echo", "1", "echo", "\"text\""}, 102, "not a JSON object"},
        {{"--module", kEchoModule, "Test.Echo", "1", "echo", "{\"a\":"}, 102, "not JSON"},
        {{"--module", kEchoModule, "Test.Echo", "1", "echo", "{} {}"}, 102, "not JSON"},
        {{"--module", kEchoModule, "Test.Echo", "1", "echo", std::string(1000, '[')}, 102, "not JSON"},
        {{"--module", kEchoModule, "Test.Echo", "one", "echo"}, 104, "VERSION"},
        {{"--module", kEchoModule, "Test.Echo", "1.0", "echo"}, 104, "VERSION"},
        {{"--module", kEchoModule, "Test.Echo", "99999999999", "echo"}, 104, "VERSION"},
        {{"--module", kEchoModule, "Test.Echo", "1"}, 104, "expected API VERSION METHOD"},
        {{"--module", kEchoModule, "Test.Echo", "1", "throw"}, 105, "echo module threw"},
        {{"--module", kEchoModule, "Test.Echo", "1", "silent"}, 105, "set no reply"},
        {{"--module", "/nonexistent/libmodule.so", "Test.Echo", "1", "echo"}, 103, "cannot load module"},
        {{"--module", noTable, "Test.Echo", "1", "echo"}, 103, "has no GetAPITable"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.message);
        std::vector<std::string> args{"call"};
        args.insert(args.end(), c.args.begin(), c.args.end());
        const ProcessResult r = runWebapi(args);
        EXPECT_EQ(r.exitCode, 2) << r.err;
        EXPECT_EQ(r.out, frameworkReply(c.code));
        EXPECT_NE(r.err.find(c.message), std::string::npos) << r.err;
    }
}

// Without --module the host loads the module built beside it: a method that
// it lacks is refused by dispatch (101), not by loading (103).
TEST_F(WebapiCallTest, LoadsTheModuleBesideItByDefault)
{
    const ProcessResult r = runWebapi({"call", "ORVA.Core.Network.DHCPServer", "1", "nosuch"});
    EXPECT_EQ(r.exitCode, 2) << r.err;
    EXPECT_EQ(r.out, frameworkReply(101)) << r.err;
}

// A call starts without the server's libraries: HTTP, TLS and compression
// are loaded only by `webapi serve`, which every call paid for before.
TEST_F(WebapiCallTest, LoadsNoServerLibraries)
{
    setenv("LD_DEBUG", "libs", 1);
    const ProcessResult r = callEcho({"Test.Echo", "1", "echo"});
    unsetenv("LD_DEBUG");
    EXPECT_EQ(r.exitCode, 0) << r.err;
    ASSERT_NE(r.err.find("calling init"), std::string::npos) << "no loader trace:\n" << r.err;
    for (const char* library : {"libcpp-httplib", "libssl", "libcrypto", "libbrotli", "libz.so"})
        EXPECT_EQ(r.err.find(library), std::string::npos) << library << " loaded";
}

// ---- webapi serve -----------------------------------------------------------

struct HttpReply {
    int status = 0; // 0: no reply
    Json::Value body;
};

class WebapiServeTest : public orva_test::ModuleTest {
protected:
    void SetUp() override { start(); }

    void TearDown() override
    {
        if (server_.pid > 0)
            stop();
        closeServerPipes();
    }

    // Starts the server on a free port and waits for its "listening" line.
    void start(const std::string& module = kEchoModule)
    {
        server_ = spawnWebapi({"serve", "--port", "0", "--module", module}, logPath());
        const std::string line = readLine(server_.outFd, Clock::now() + kTimeout);
        const std::string prefix = "listening on 127.0.0.1:";
        ASSERT_EQ(line.compare(0, prefix.size(), prefix), 0) << line << "\n" << serverLog();
        port_ = std::stoi(line.substr(prefix.size()));
        token_ = root.read("/etc/orva/webapi.token");
        if (!token_.empty() && token_.back() == '\n')
            token_.pop_back();
    }

    // Sends SIGTERM and yields the exit status.
    int stop()
    {
        kill(server_.pid, SIGTERM);
        const int status = waitForExit(server_.pid, Clock::now() + kTimeout);
        server_.pid = -1;
        closeServerPipes();
        return status;
    }

    HttpReply post(const std::string& body, const std::string& authorization)
    {
        httplib::Client client("127.0.0.1", port_);
        client.set_connection_timeout(5, 0);
        client.set_read_timeout(10, 0);
        client.set_write_timeout(10, 0);
        httplib::Headers headers;
        if (!authorization.empty())
            headers.emplace("Authorization", authorization);
        const httplib::Result result = client.Post("/webapi", headers, body, "application/json");
        HttpReply reply;
        if (!result)
            return reply;
        reply.status = result->status;
        Json::CharReaderBuilder builder;
        std::istringstream in(result->body);
        std::string errors;
        Json::parseFromStream(builder, in, &reply.body, &errors);
        return reply;
    }

    HttpReply postWithToken(const std::string& body) { return post(body, "Bearer " + token_); }

    std::string logPath() const { return root.dir() + "/serve.log"; }
    std::string serverLog() const { return root.read("/serve.log"); }

    Child server_;
    int port_ = 0;
    std::string token_;

private:
    static std::string readLine(int fd, Clock::time_point deadline)
    {
        std::string line;
        while (Clock::now() < deadline) {
            pollfd p{fd, POLLIN, 0};
            if (poll(&p, 1, 50) <= 0)
                continue;
            char c;
            if (read(fd, &c, 1) != 1 || c == '\n')
                break;
            line += c;
        }
        return line;
    }

    void closeServerPipes()
    {
        for (int* fd : {&server_.outFd, &server_.errFd})
            if (*fd >= 0) {
                close(*fd);
                *fd = -1;
            }
    }
};

const char* const kEchoRequest = R"({"api":"Test.Echo","version":1,"method":"echo","params":{"k":"secret-marker"}})";

// The first start writes a private token file; a second start keeps it.
TEST_F(WebapiServeTest, TokenFileIsPrivateAndKept)
{
    struct stat st;
    ASSERT_EQ(stat(root.path("/etc/orva/webapi.token").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0600u);
    EXPECT_EQ(token_.size(), 64u);
    EXPECT_EQ(token_.find_first_not_of("0123456789abcdef"), std::string::npos) << token_;

    const std::string first = token_;
    EXPECT_EQ(stop(), 0);
    start();
    EXPECT_EQ(token_, first);
}

// A token file that others may read is refused: the server does not start.
TEST_F(WebapiServeTest, RefusesATokenFileThatOthersMayRead)
{
    EXPECT_EQ(stop(), 0);
    ASSERT_EQ(chmod(root.path("/etc/orva/webapi.token").c_str(), 0644), 0);
    const ProcessResult r = runWebapi({"serve", "--port", "0", "--module", kEchoModule});
    EXPECT_EQ(r.exitCode, 2);
    EXPECT_NE(r.err.find("may be read by others"), std::string::npos) << r.err;
    EXPECT_EQ(r.err.find(token_), std::string::npos);
}

// Without the right token: 401, and no handler runs.
TEST_F(WebapiServeTest, RequestsWithoutTheTokenGet401)
{
    const std::string logRequest = R"({"api":"Test.Echo","version":1,"method":"log"})";
    const std::string cases[] = {
        "",
        "Bearer wrong",
        "Bearer " + token_.substr(0, token_.size() - 1),
        "Bearer " + token_ + "0",
        "Basic " + token_,
        token_,
    };
    for (const std::string& authorization : cases) {
        SCOPED_TRACE(authorization);
        const HttpReply reply = post(logRequest, authorization);
        EXPECT_EQ(reply.status, 401);
        EXPECT_EQ(reply.body["error"]["code"], 106);
    }
    EXPECT_EQ(serverLog().find("echo_module:42"), std::string::npos) << serverLog();
}

// With the token the reply is that of `webapi call`, HTTP 200 for handler
// errors too; the first error stands.
TEST_F(WebapiServeTest, AuthorizedCallsGetTheReply)
{
    HttpReply reply = postWithToken(kEchoRequest);
    EXPECT_EQ(reply.status, 200);
    EXPECT_EQ(reply.body["success"], true);
    EXPECT_EQ(reply.body["data"]["k"], "secret-marker");

    reply = postWithToken(R"({"api":"Test.Echo","version":1,"method":"twice","params":{}})");
    EXPECT_EQ(reply.status, 200);
    EXPECT_EQ(reply.body["success"], false);
    EXPECT_EQ(reply.body["error"]["code"], 4300);
    EXPECT_EQ(reply.body["error"]["body"]["desc"], "first error");

    // "params" left out is the empty object.
    reply = postWithToken(R"({"api":"Test.Echo","version":2,"method":"echo"})");
    EXPECT_EQ(reply.status, 200);
    EXPECT_EQ(reply.body["data"]["params"], Json::Value(Json::objectValue));
}

// A large reply over HTTP is the very text that `webapi call` prints, sent
// as it is even to a client that accepts compression (compressing it would
// hold it back far longer than the call takes).
TEST_F(WebapiServeTest, LargeReplyIsTheTextCallPrintsUncompressed)
{
    const std::string params = R"({"text":"w\u00f6rd\u0001","count":40000})";
    std::string expected = "{\"success\": true, \"data\": [";
    for (int i = 0; i < 40000; ++i)
        expected += i == 0 ? "\"w\\u00f6rd\\u0001\"" : ",\"w\\u00f6rd\\u0001\"";
    expected += "]}\n";

    const ProcessResult called = callEcho({"Test.Echo", "1", "repeat", params});
    EXPECT_EQ(called.exitCode, 0) << called.err;
    EXPECT_TRUE(called.out == expected) << called.out.substr(0, 200);

    httplib::Client client("127.0.0.1", port_);
    client.set_read_timeout(10, 0);
    client.set_decompress(false);
    const httplib::Headers headers{{"Authorization", "Bearer " + token_}, {"Accept-Encoding", "gzip, deflate, br"}};
    const httplib::Result result = client.Post("/webapi", headers,
                                               R"({"api":"Test.Echo","version":1,"method":"repeat","params":)" +
                                                   params + "}",
                                               "application/json");
    ASSERT_TRUE(result) << serverLog();
    EXPECT_EQ(result->status, 200);
    EXPECT_FALSE(result->has_header("Content-Encoding"));
    EXPECT_EQ(result->get_header_value("Content-Type"), "application/json");
    EXPECT_TRUE(result->body == expected) << result->body.substr(0, 200);
}

// Bodies that are no request, unknown rows and oversized bodies get a 4xx
// with the framework's code and reach no handler.
TEST_F(WebapiServeTest, BadRequestsGet4xx)
{
    const struct {
        std::string body;
        int status;
        int code;
    } cases[] = {
        {"not json", 400, 104},
        {"[1,2]", 400, 104},
        {R"({"api":"Test.Echo","method":"log"})", 400, 104},
        {R"({"api":"Test.Echo","version":"1","method":"log"})", 400, 104},
        {R"({"api":7,"version":1,"method":"log"})", 400, 104},
        {R"({"api":"Test.Echo","version":1,"method":"log","params":[1]})", 400, 102},
        {R"({"api":"No.Such.Api","version":1,"method":"log"})", 404, 101},
        {R"({"api":"Test.Echo","version":9,"method":"log"})", 404, 101},
        {R"({"api":"Test.Echo","version":1,"method":"log","params":{"pad":")" + std::string(4 * 1024 * 1024, 'x') +
             "\"}}",
         413, 107},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.body.substr(0, 80));
        const HttpReply reply = postWithToken(c.body);
        EXPECT_EQ(reply.status, c.status);
        EXPECT_EQ(reply.body["error"]["code"], c.code);
    }
    EXPECT_EQ(serverLog().find("echo_module:42"), std::string::npos) << serverLog();
}

// One access-log line per request, without the token or the body.
TEST_F(WebapiServeTest, AccessLogNamesTheCallButNotTokenOrBody)
{
    ASSERT_EQ(postWithToken(kEchoRequest).status, 200);
    ASSERT_EQ(post(kEchoRequest, "Bearer wrong").status, 401);
    EXPECT_EQ(stop(), 0);
    const std::string log = serverLog();
    EXPECT_NE(log.find("access POST /webapi api=Test.Echo version=1 method=echo status=200 time="), std::string::npos)
        << log;
    EXPECT_NE(log.find("access POST /webapi api=- version=- method=- status=401 time="), std::string::npos) << log;
    EXPECT_EQ(log.find(token_), std::string::npos) << log;
    EXPECT_EQ(log.find("secret-marker"), std::string::npos) << log;
}

// Handler calls never overlap, however many requests come at once.
TEST_F(WebapiServeTest, HandlerCallsRunOneAtATime)
{
    const std::string request = R"({"api":"Test.Echo","version":1,"method":"overlap"})";
    std::vector<HttpReply> replies(4);
    std::vector<std::thread> threads;
    threads.reserve(replies.size());
    for (HttpReply& reply : replies)
        threads.emplace_back([&, target = &reply] { *target = postWithToken(request); });
    for (std::thread& t : threads)
        t.join();
    for (const HttpReply& reply : replies) {
        EXPECT_EQ(reply.status, 200);
        EXPECT_EQ(reply.body["data"]["overlapped"], false);
    }
}

// SIGTERM stops the server cleanly: exit status 0.
TEST_F(WebapiServeTest, StopsOnSigterm)
{
    ASSERT_EQ(postWithToken(kEchoRequest).status, 200);
    EXPECT_EQ(stop(), 0);
    EXPECT_NE(serverLog().find("webapi serve: stopped"), std::string::npos) << serverLog();
}

// webapi serve with the real module on an appliance root: the pool figures
// at GET /metrics, the OpenAPI document at GET /openapi.json.
class WebapiServeModuleTest : public WebapiServeTest {
protected:
    void SetUp() override
    {
        orva_test::layOutApplianceRoot(root);
        start(ORVA_BUILD_DIR "/libdhcpserver.so");
    }

    httplib::Result get(const std::string& path, bool withToken)
    {
        httplib::Client client("127.0.0.1", port_);
        client.set_read_timeout(10, 0);
        httplib::Headers headers;
        if (withToken)
            headers.emplace("Authorization", "Bearer " + token_);
        return client.Get(path, headers);
    }
};

TEST_F(WebapiServeModuleTest, MetricsAndTheDocumentNeedTheToken)
{
    for (const char* path : {"/metrics", "/openapi.json"}) {
        SCOPED_TRACE(path);
        const httplib::Result result = get(path, false);
        ASSERT_TRUE(result);
        EXPECT_EQ(result->status, 401);
    }
}

TEST_F(WebapiServeModuleTest, MetricsShowThePoolFiguresInTextFormat)
{
    const httplib::Result result = get("/metrics", true);
    ASSERT_TRUE(result);
    EXPECT_EQ(result->status, 200);
    EXPECT_EQ(result->get_header_value("Content-Type"), "text/plain; version=0.0.4; charset=utf-8");
    const std::string labels =
        R"({ifname="eth0",subnet="10.213.0.0/24",range="10.213.0.100-10.213.0.149",kind="dhcp"})";
    for (const std::string& line :
         {std::string("# HELP dhcp_pool_addresses "), std::string("# TYPE dhcp_pool_addresses gauge\n"),
          "dhcp_pool_addresses" + labels + " 50\n", "dhcp_pool_leased" + labels + " 2\n",
          "dhcp_pool_reserved" + labels + " 0\n", "dhcp_pool_free" + labels + " 48\n"})
        EXPECT_NE(result->body.find(line), std::string::npos) << line << "\n" << result->body;
}

TEST_F(WebapiServeModuleTest, MetricLabelsAreEscaped)
{
    const std::string ifname = "a\"b\\c";
    root.write("/etc/orva/interfaces", ifname + " 0\n");
    root.write(orva_test::subnetConfFile(ifname, ifname + "0"),
               orva_test::subnetConfText(ifname, ifname + "0", "10.1.0.10,10.1.0.19,255.255.255.0,600", "10.1.0.1",
                                         "10.1.0.1"));
    const httplib::Result result = get("/metrics", true);
    ASSERT_TRUE(result);
    EXPECT_NE(result->body.find(R"(dhcp_pool_addresses{ifname="a\"b\\c",subnet="10.1.0.0/24")"), std::string::npos)
        << result->body;
}

TEST_F(WebapiServeModuleTest, ServesTheOpenApiDocument)
{
    const httplib::Result result = get("/openapi.json", true);
    ASSERT_TRUE(result);
    EXPECT_EQ(result->status, 200);
    const std::string file = orva_test::readFileText(std::string(ORVA_SOURCE_DIR) + "/docs/openapi.json");
    EXPECT_EQ(orva_test::parseJson(result->body), orva_test::parseJson(file));
}

} // namespace
