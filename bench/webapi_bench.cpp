// The host as the administrator's tools meet it: the start-up of a fresh
// `webapi call`, `webapi serve` answering a page that polls over one
// kept-alive connection, and answering a script's calls while thousands of
// idle and trickling connections are open; and the host's reply writer
// against the path it replaced. (The client list at 100,000 leases in a fresh `webapi call` is
// bench/client_list_call.sh.) The server's root is written by
// client_list_bench --write-root, so that both measure the same fixture.
//
//   webapi_bench [benchmark flags]
//   ORVA_BENCH_WEBAPI=/other/build/webapi webapi_bench   another host binary,
//                                                        e.g. an older build
//   ORVA_BENCH_KEEP=1 webapi_bench                       keeps the roots and
//                                                        the server's log
#include "webapi_reply_writer.h"

#include <benchmark/benchmark.h>
#include <httplib.h>

#include <algorithm>
#include <atomic>
#include <arpa/inet.h>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <stdexcept>
#include <string>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

extern char** environ;

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

const char* const kClientListV1 = "ORVA.Core.Network.DHCPServer.ClientList";
const char* const kLeaseApi = "ORVA.Core.Network.DHCPServer.Lease";
// The lease list's sort columns, by the benchmarks' argument.
const char* const kSortKeys[] = {"ip",     "hostname",  "client",   "remaining", "expires",
                                 "ifname", "leasetime", "reserved", "state"};

std::string buildDir()
{
    return fs::read_symlink("/proc/self/exe").parent_path().string();
}

std::string webapiPath()
{
    const char* other = getenv("ORVA_BENCH_WEBAPI");
    return other != nullptr && *other != '\0' ? other : buildDir() + "/webapi";
}

struct Spawned {
    pid_t pid = -1;
    int outFd = -1; // the child's standard output
};

// argv[0] is the program; its standard output comes back through a pipe,
// its standard error goes to errFile (or /dev/null).
Spawned spawn(const std::vector<std::string>& argv, const std::string& root, const std::string& errFile = "")
{
    int out[2];
    if (pipe2(out, O_CLOEXEC) != 0)
        throw std::runtime_error("pipe failed");
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, errFile.empty() ? "/dev/null" : errFile.c_str(),
                                     O_WRONLY | O_CREAT | O_TRUNC, 0600);
    std::vector<std::string> env{"ORVA_ROOT=" + root};
    for (char** e = environ; *e != nullptr; ++e)
        if (strncmp(*e, "ORVA_ROOT=", 10) != 0)
            env.emplace_back(*e);
    std::vector<char*> args;
    args.reserve(argv.size() + 1);
    for (const std::string& a : argv)
        args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    std::vector<char*> envp;
    envp.reserve(env.size() + 1);
    for (const std::string& e : env)
        envp.push_back(const_cast<char*>(e.c_str()));
    envp.push_back(nullptr);
    Spawned child;
    const int rc = posix_spawn(&child.pid, args[0], &actions, nullptr, args.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    close(out[1]);
    if (rc != 0) {
        close(out[0]);
        throw std::runtime_error("cannot start " + argv[0]);
    }
    child.outFd = out[0];
    return child;
}

struct Finished {
    int status = -1;
    std::string out;
};

Finished waitFor(const Spawned& child)
{
    Finished result;
    char buf[1 << 16];
    for (;;) {
        const ssize_t n = read(child.outFd, buf, sizeof(buf));
        if (n > 0)
            result.out.append(buf, static_cast<size_t>(n));
        else if (n == 0 || errno != EINTR)
            break;
    }
    close(child.outFd);
    int status = 0;
    while (waitpid(child.pid, &status, 0) < 0 && errno == EINTR) {
    }
    result.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return result;
}

Finished run(const std::vector<std::string>& argv, const std::string& root)
{
    return waitFor(spawn(argv, root));
}

// A root of n leases and n/10 reservations, written once per size and kept
// as the pristine copy that each benchmark copies.
std::string pristineRoot(int n)
{
    std::string dir = "/tmp/orva-webapi-bench-" + std::to_string(getpid()) + "-" + std::to_string(n);
    if (!fs::exists(dir)) {
        fs::create_directories(dir);
        const Finished made = run({buildDir() + "/client_list_bench", "--write-root=" + dir, std::to_string(n)}, dir);
        if (made.status != 0)
            throw std::runtime_error("client_list_bench --write-root failed");
    }
    return dir;
}

void copyRoot(const std::string& from, const std::string& to)
{
    std::error_code ec;
    fs::remove_all(to, ec);
    fs::copy(from, to, fs::copy_options::recursive);
}

// A copy of the root of range(0) leases for one benchmark.
std::string copiedRoot(const benchmark::State& state, const std::string& suffix)
{
    const std::string pristine = pristineRoot(static_cast<int>(state.range(0)));
    copyRoot(pristine, pristine + suffix);
    return pristine + suffix;
}

bool isSuccessReply(const std::string& out)
{
    return out.compare(0, 26, "{\"success\": true, \"data\": ") == 0 && out.size() > 28 &&
           out.compare(out.size() - 2, 2, "}\n") == 0;
}

// A fresh `webapi call` that reaches no handler: what every call pays
// before its handler runs (process, libraries, the module).
void BM_CallStartup(benchmark::State& state)
{
    const std::string root = "/tmp/orva-webapi-bench-" + std::to_string(getpid()) + "-empty";
    fs::create_directories(root);
    for (auto _ : state) {
        const Finished r = run({webapiPath(), "call", "No.Such.Api", "1", "list"}, root);
        if (r.status != 2) {
            state.SkipWithError("the refusal did not come");
            break;
        }
    }
}

// A running `webapi serve` on a root of its own, on a free loopback port.
class Server {
public:
    Server(const std::string& root, const std::vector<std::string>& moreArgs) : root_(root)
    {
        std::vector<std::string> argv{webapiPath(), "serve", "--port", "0"};
        argv.insert(argv.end(), moreArgs.begin(), moreArgs.end());
        child_ = spawn(argv, root, root + ".serve.log");
        // "listening on 127.0.0.1:PORT" once it is up.
        std::string line;
        pollfd pfd{child_.outFd, POLLIN, 0};
        const auto deadline = Clock::now() + std::chrono::seconds(10);
        while (line.find('\n') == std::string::npos && Clock::now() < deadline) {
            if (poll(&pfd, 1, 100) <= 0)
                continue;
            char buf[256];
            const ssize_t n = read(child_.outFd, buf, sizeof(buf));
            if (n <= 0)
                break;
            line.append(buf, static_cast<size_t>(n));
        }
        const size_t colon = line.rfind(':');
        if (line.compare(0, 13, "listening on ") != 0 || colon == std::string::npos)
            throw std::runtime_error("webapi serve did not start; see " + root + ".serve.log");
        port_ = atoi(line.c_str() + colon + 1);
        std::ifstream tokenFile(root + "/etc/orva/webapi.token");
        std::getline(tokenFile, token_);
    }
    ~Server()
    {
        kill(child_.pid, SIGTERM);
        waitFor(child_);
    }
    Server(const Server&) = delete;
    Server& operator=(const Server&) = delete;

    int port() const { return port_; }
    const std::string& token() const { return token_; }
    // VmHWM (the peak) or VmRSS of the server, in KiB.
    long statusKiB(const char* field) const
    {
        std::ifstream status("/proc/" + std::to_string(child_.pid) + "/status");
        std::string line;
        const std::string wanted = std::string(field) + ":";
        while (std::getline(status, line))
            if (line.compare(0, wanted.size(), wanted) == 0)
                return atol(line.c_str() + wanted.size());
        return -1;
    }

private:
    std::string root_;
    Spawned child_;
    int port_ = 0;
    std::string token_;
};

void setLatencies(benchmark::State& state, std::vector<double>& latencies)
{
    if (latencies.empty())
        return;
    std::sort(latencies.begin(), latencies.end());
    state.counters["median_ms"] = latencies[latencies.size() / 2];
    state.counters["p99_ms"] = latencies[latencies.size() * 99 / 100];
}

// The request again and again on one kept-alive connection, as a page
// that polls: requests per second and the median latency.
void pollOneConnection(benchmark::State& state, const Server& server, const std::string& request, bool compressed)
{
    httplib::Client client("127.0.0.1", server.port());
    client.set_keep_alive(true);
    // As browsers and curl do: the request's head and body, written apart,
    // must not wait for the server's delayed acknowledgement either.
    client.set_tcp_nodelay(true);
    httplib::Headers headers{{"Authorization", "Bearer " + server.token()}};
    if (compressed)
        headers.emplace("Accept-Encoding", "gzip, deflate, br");
    std::vector<double> latencies;
    size_t replyBytes = 0;
    for (auto _ : state) {
        const auto start = Clock::now();
        const httplib::Result res = client.Post("/webapi", headers, request, "application/json");
        latencies.push_back(std::chrono::duration<double, std::milli>(Clock::now() - start).count());
        if (!res || res->status != 200 || !isSuccessReply(res->body)) {
            state.SkipWithError("a request failed");
            break;
        }
        replyBytes = res->body.size();
    }
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()));
    setLatencies(state, latencies);
    state.counters["replyKiB"] = static_cast<double>(replyBytes) / 1024;
}

// The client list of range(0) leases. range(1): 1 when the client accepts
// a compressed reply as browsers do, 0 when it does not (as curl). The
// counter gives the server's peak memory at the end.
void BM_ServeClientList(benchmark::State& state)
{
    const std::string root = copiedRoot(state, "-serve");
    const Server server(root, {});
    pollOneConnection(state, server,
                      std::string(R"({"api":")") + kClientListV1 +
                          R"(","version":1,"method":"list","params":{"ifname":"eth0"}})",
                      state.range(1) == 1);
    state.counters["peakMiB"] = static_cast<double>(server.statusKiB("VmHWM")) / 1024;
}

// The host's own share: the same requests to the tests' echo module, whose
// handler costs next to nothing.
void BM_ServeEcho(benchmark::State& state)
{
    const std::string root = "/tmp/orva-webapi-bench-" + std::to_string(getpid()) + "-echo";
    fs::create_directories(root);
    const Server server(root, {"--module", buildDir() + "/libecho_module.so"});
    pollOneConnection(state, server, R"({"api":"Test.Echo","version":1,"method":"echo","params":{"ifname":"eth0"}})",
                      false);
}

std::string leaseListRequest(int sort, bool search, bool descending)
{
    return std::string(R"({"api":")") + kLeaseApi +
           R"(","version":1,"method":"list","params":{"ifname":"eth0","sort":")" + kSortKeys[sort] +
           R"(","order":")" + (descending ? "desc" : "asc") + "\"" + (search ? R"(,"search":"HOST-1")" : "") +
           R"(,"offset":200,"limit":100}})";
}

// The lease list's page of 100 of range(0) leases, sorted by the column
// range(1), with a search (range(2) 1) or without, on files that do not
// change: the page's poll while nothing happens on the network. The
// counters give the server's peak and resident memory at the end.
void BM_ServeLeasePage(benchmark::State& state)
{
    const std::string root = copiedRoot(state, "-lease-page");
    const Server server(root, {});
    pollOneConnection(state, server,
                      leaseListRequest(static_cast<int>(state.range(1)), state.range(2) == 1,
                                       state.range(1) % 2 == 1),
                      false);
    state.counters["peakMiB"] = static_cast<double>(server.statusKiB("VmHWM")) / 1024;
}

// One POST on a fresh connection; false when it failed.
bool postOnce(httplib::Client& client, const Server& server, const std::string& request)
{
    const httplib::Result res = client.Post("/webapi", {{"Authorization", "Bearer " + server.token()}}, request,
                                            "application/json");
    return res && res->status == 200 && isSuccessReply(res->body);
}

// The same page, each request after dnsmasq rewrote its lease file (one
// lease's expiry moved on, as a renewal does): the first call after a
// change, which brings the lease log up to date before it answers.
void BM_ServeLeasePageAfterChange(benchmark::State& state)
{
    const std::string root = copiedRoot(state, "-lease-change");
    const Server server(root, {});
    const std::string leasesPath = root + "/etc/dhcpd/dhcpd.conf.leases";
    std::string leases;
    if (FILE* in = fopen(leasesPath.c_str(), "rb")) {
        char buf[1 << 16];
        for (size_t n; (n = fread(buf, 1, sizeof(buf), in)) > 0;)
            leases.append(buf, n);
        fclose(in);
    }
    const long long firstExpiry = atoll(leases.c_str());
    const std::string rest = leases.substr(leases.find(' '));
    httplib::Client client("127.0.0.1", server.port());
    client.set_keep_alive(true);
    client.set_tcp_nodelay(true);
    const std::string request = leaseListRequest(static_cast<int>(state.range(1)), false, false);
    if (!postOnce(client, server, request)) {
        state.SkipWithError("a request failed");
        return;
    }
    std::vector<double> latencies;
    long long renewal = 0;
    for (auto _ : state) {
        state.PauseTiming();
        {
            std::ofstream out(leasesPath, std::ios::binary | std::ios::trunc);
            out << firstExpiry + ++renewal << rest;
        }
        state.ResumeTiming();
        const auto start = Clock::now();
        const bool ok = postOnce(client, server, request);
        latencies.push_back(std::chrono::duration<double, std::milli>(Clock::now() - start).count());
        if (!ok) {
            state.SkipWithError("a request failed");
            break;
        }
    }
    setLatencies(state, latencies);
    state.counters["peakMiB"] = static_cast<double>(server.statusKiB("VmHWM")) / 1024;
}

// Writes a file of the root.
void writeRootFile(const std::string& root, const std::string& path, const std::string& text)
{
    fs::create_directories(fs::path(root + path).parent_path());
    std::ofstream(root + path, std::ios::binary | std::ios::trunc) << text;
}

// GET /metrics of range(0) leases on one kept-alive connection; range(1)
// 1: eth0 has a subnet whose range holds the first 65,000 leases, so that
// there is a pool to count.
void BM_ServeMetrics(benchmark::State& state)
{
    const std::string root = copiedRoot(state, state.range(1) == 1 ? "-metrics-pool" : "-metrics");
    if (state.range(1) == 1) {
        writeRootFile(root, "/etc/orva/interfaces", "eth0 0 10.0.0.1/16\n");
        writeRootFile(root, "/etc/dhcpd/dhcpd-eth0-eth00.conf",
                      "interface=eth0\ndhcp-range=set:eth00,10.0.0.10,10.0.255.250,255.255.0.0,86400\n"
                      "dhcp-option=tag:eth00,option:router,10.0.0.1\n"
                      "dhcp-option=tag:eth00,option:dns-server,10.0.0.1\n");
        writeRootFile(root, "/etc/dhcpd/dhcpd-eth0-eth00.info", "enable=\"yes\"\n");
    }
    const Server server(root, {});
    httplib::Client client("127.0.0.1", server.port());
    client.set_keep_alive(true);
    client.set_tcp_nodelay(true);
    const httplib::Headers headers{{"Authorization", "Bearer " + server.token()}};
    std::vector<double> latencies;
    for (auto _ : state) {
        const auto start = Clock::now();
        const httplib::Result res = client.Get("/metrics", headers);
        latencies.push_back(std::chrono::duration<double, std::milli>(Clock::now() - start).count());
        if (!res || res->status != 200) {
            state.SkipWithError("a request failed");
            break;
        }
    }
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()));
    setLatencies(state, latencies);
}

// range(1) connections at once, each alternating GET /metrics and a lease
// page (sorted by a column of its own) of range(0) leases, 40 requests
// each; then one client list of every lease (the largest reply) and a
// second's rest. The counters: the server's peak, its resident memory
// after the load, after the large reply, and after the rest.
void BM_ServeManyConnections(benchmark::State& state)
{
    const std::string root = copiedRoot(state, "-many");
    const Server server(root, {});
    const int connections = static_cast<int>(state.range(1));
    constexpr int kRequestsEach = 40;
    std::vector<double> latencies;
    long afterLoad = 0;
    long afterLarge = 0;
    for (auto _ : state) {
        std::atomic<int> failures{0};
        std::vector<std::vector<double>> perThread(static_cast<size_t>(connections));
        std::vector<std::thread> threads;
        threads.reserve(static_cast<size_t>(connections));
        for (int c = 0; c < connections; ++c) {
            threads.emplace_back([&, c] {
                httplib::Client client("127.0.0.1", server.port());
                client.set_keep_alive(true);
                client.set_tcp_nodelay(true);
                const httplib::Headers headers{{"Authorization", "Bearer " + server.token()}};
                const std::string request = leaseListRequest(c % 9, c % 2 == 1, c % 3 == 1);
                for (int i = 0; i < kRequestsEach; ++i) {
                    const auto start = Clock::now();
                    const bool ok = i % 2 == 0 ? static_cast<bool>(client.Get("/metrics", headers))
                                               : postOnce(client, server, request);
                    perThread[static_cast<size_t>(c)].push_back(
                        std::chrono::duration<double, std::milli>(Clock::now() - start).count());
                    if (!ok)
                        ++failures;
                }
            });
        }
        for (std::thread& t : threads)
            t.join();
        afterLoad = server.statusKiB("VmRSS");
        httplib::Client client("127.0.0.1", server.port());
        const bool large = postOnce(client, server,
                                    std::string(R"({"api":")") + kClientListV1 +
                                        R"(","version":2,"method":"list","params":{"ifname":"eth0"}})");
        afterLarge = server.statusKiB("VmRSS");
        if (failures.load() > 0 || !large) {
            state.SkipWithError("a request failed");
            break;
        }
        for (auto& l : perThread)
            latencies.insert(latencies.end(), l.begin(), l.end());
    }
    std::this_thread::sleep_for(std::chrono::seconds(1));
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * connections * kRequestsEach);
    setLatencies(state, latencies);
    state.counters["peakMiB"] = static_cast<double>(server.statusKiB("VmHWM")) / 1024;
    state.counters["afterLoadMiB"] = static_cast<double>(afterLoad) / 1024;
    state.counters["afterLargeMiB"] = static_cast<double>(afterLarge) / 1024;
    state.counters["restedMiB"] = static_cast<double>(server.statusKiB("VmRSS")) / 1024;
}

// Connections that careless or hostile clients keep open: half of them
// idle, half sending a request a byte a second. Each one that the server
// closes (at its idle or request deadline) is opened again at once, so
// that about n stay open. Each comes from a loopback address of a group
// of 32, the most the server keeps from one address.
class SlowCrowd {
public:
    SlowCrowd(int port, size_t n) : port_(port), fds_(n, -1), sent_(n, 0)
    {
        for (size_t i = 0; i < n; ++i)
            open(i);
        thread_ = std::thread([this] { keep(); });
    }
    ~SlowCrowd()
    {
        stop_.store(true);
        thread_.join();
        for (const int fd : fds_)
            if (fd >= 0)
                close(fd);
    }
    SlowCrowd(const SlowCrowd&) = delete;
    SlowCrowd& operator=(const SlowCrowd&) = delete;

    size_t open() const
    {
        return static_cast<size_t>(std::count_if(fds_.begin(), fds_.end(), [](int fd) { return fd >= 0; }));
    }
    size_t reopened() const { return reopened_.load(); }

private:
    void open(size_t i)
    {
        const int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in from{};
        from.sin_family = AF_INET;
        const std::string source = "127.0." + std::to_string(1 + i / 32 / 250) + "." +
                                   std::to_string(1 + i / 32 % 250);
        inet_pton(AF_INET, source.c_str(), &from.sin_addr);
        sockaddr_in to{};
        to.sin_family = AF_INET;
        to.sin_port = htons(static_cast<uint16_t>(port_));
        to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        if (fd < 0 || bind(fd, reinterpret_cast<sockaddr*>(&from), sizeof(from)) != 0 ||
            connect(fd, reinterpret_cast<sockaddr*>(&to), sizeof(to)) != 0) {
            if (fd >= 0)
                close(fd);
            fds_[i] = -1;
            return;
        }
        fds_[i] = fd;
        sent_[i] = 0;
    }

    void keep()
    {
        static const std::string request = "POST /webapi HTTP/1.1\r\nHost: 127.0.0.1\r\nContent-Length: 2\r\n\r\n{}";
        auto nextByte = Clock::now();
        while (!stop_.load()) {
            const bool trickle = Clock::now() >= nextByte;
            if (trickle)
                nextByte += std::chrono::seconds(1);
            for (size_t i = 0; i < fds_.size() && !stop_.load(); ++i) {
                char byte;
                const ssize_t n = fds_[i] < 0 ? 0 : recv(fds_[i], &byte, 1, MSG_DONTWAIT | MSG_PEEK);
                if (n == 0 || (n < 0 && errno != EAGAIN && errno != EWOULDBLOCK) || n > 0) {
                    // Closed (or answered, which ends its request): opened again.
                    if (fds_[i] >= 0)
                        close(fds_[i]);
                    open(i);
                    ++reopened_;
                    continue;
                }
                if (trickle && i % 2 == 1 && sent_[i] < request.size())
                    sent_[i] += static_cast<size_t>(
                        std::max<ssize_t>(0, send(fds_[i], &request[sent_[i]], 1, MSG_NOSIGNAL)));
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
    }

    const int port_;
    std::vector<int> fds_;
    std::vector<size_t> sent_;
    std::thread thread_;
    std::atomic<bool> stop_{false};
    std::atomic<size_t> reopened_{0};
};

// A script's call (the client list of 250 leases, with the token, on a new
// connection each time, as curl makes them) while range(0) idle and
// trickling connections are open: the median and the 99th percentile.
void BM_ServeCallsBesideSlowConnections(benchmark::State& state)
{
    const std::string pristine = pristineRoot(250);
    const std::string root = pristine + "-crowd";
    copyRoot(pristine, root);
    const Server server(root, {});
    const SlowCrowd crowd(server.port(), static_cast<size_t>(state.range(0)));
    // Until the server has them all.
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    const std::string request = std::string(R"({"api":")") + kClientListV1 +
                                R"(","version":1,"method":"list","params":{"ifname":"eth0"}})";
    httplib::Headers headers{{"Authorization", "Bearer " + server.token()}};
    std::vector<double> latencies;
    for (auto _ : state) {
        httplib::Client client("127.0.0.1", server.port());
        client.set_read_timeout(30, 0);
        const auto start = Clock::now();
        const httplib::Result res = client.Post("/webapi", headers, request, "application/json");
        latencies.push_back(std::chrono::duration<double, std::milli>(Clock::now() - start).count());
        if (!res || res->status != 200 || !isSuccessReply(res->body)) {
            state.SkipWithError("a call failed");
            break;
        }
    }
    setLatencies(state, latencies);
    state.counters["open"] = static_cast<double>(crowd.open());
    state.counters["reopened"] = static_cast<double>(crowd.reopened());
}

// A reply tree of the client list's shape (version 1) with n entries.
const Json::Value& clientListTree(int n)
{
    static std::vector<std::pair<int, Json::Value>> trees;
    for (const auto& t : trees)
        if (t.first == n)
            return t.second;
    Json::Value ipv4(Json::arrayValue);
    for (int i = 0; i < n; ++i) {
        Json::Value entry(Json::objectValue);
        char mac[18];
        snprintf(mac, sizeof(mac), "02:00:00:%02x:%02x:%02x", (i >> 16) & 0xff, (i >> 8) & 0xff, i & 0xff);
        entry["clid"] = mac;
        entry["expire"] = "0," + std::to_string(i % 24) + "," + std::to_string(i % 60);
        entry["hostname"] = "host-" + std::to_string(i);
        entry["ip"] = "10." + std::to_string((i >> 16) & 0xff) + "." + std::to_string((i >> 8) & 0xff) + "." +
                      std::to_string(i & 0xff);
        ipv4.append(std::move(entry));
    }
    Json::Value body(Json::objectValue);
    body["clientList"]["ipv4"] = std::move(ipv4);
    trees.emplace_back(n, std::move(body));
    return trees.back().second;
}

// The reply written from the handler's tree straight to a file, in pieces.
void BM_ReplyWriter(benchmark::State& state)
{
    const Json::Value& body = clientListTree(static_cast<int>(state.range(0)));
    FILE* devNull = fopen("/dev/null", "w");
    for (auto _ : state) {
        webapi::ReplyWriter out(devNull);
        out.append("{\"success\": true, \"data\": ");
        webapi::writeCompactJson(body, out);
        out.append("}\n");
        out.finish();
    }
    fclose(devNull);
}

// What the host did before: a copy of the tree out of the response,
// JsonCpp's writer through a string stream, the reply concatenated once
// more, printed, and the copy freed.
void BM_ReplyBefore(benchmark::State& state)
{
    const Json::Value& body = clientListTree(static_cast<int>(state.range(0)));
    FILE* devNull = fopen("/dev/null", "w");
    for (auto _ : state) {
        const Json::Value copy = body;
        Json::StreamWriterBuilder builder;
        builder["indentation"] = "";
        builder["emitUTF8"] = false;
        const std::string reply = "{\"success\": true, \"data\": " + Json::writeString(builder, copy) + "}";
        fputs(reply.c_str(), devNull);
        fputc('\n', devNull);
        fflush(devNull);
    }
    fclose(devNull);
}

BENCHMARK(BM_ReplyWriter)->Arg(100000)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_ReplyBefore)->Arg(100000)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_CallStartup)->Unit(benchmark::kMillisecond)->UseRealTime();
// 100,000 leases: beside Kea's lease4-get-all (bench/kea/run.sh).
BENCHMARK(BM_ServeClientList)
    ->Args({250, 0})
    ->Args({250, 1})
    ->Args({100000, 0})
    ->Unit(benchmark::kMicrosecond)
    ->UseRealTime();
BENCHMARK(BM_ServeEcho)->Unit(benchmark::kMicrosecond)->UseRealTime();
BENCHMARK(BM_ServeLeasePage)
    ->ArgsProduct({{100000}, {0, 1, 2, 3, 4, 5, 6, 7, 8}, {0, 1}})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
BENCHMARK(BM_ServeLeasePageAfterChange)
    ->Args({100000, 0})
    ->Args({100000, 3})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
BENCHMARK(BM_ServeMetrics)->Args({10000, 0})->Args({10000, 1})->Unit(benchmark::kMicrosecond)->UseRealTime();
BENCHMARK(BM_ServeManyConnections)->Args({10000, 64})->Iterations(3)->Unit(benchmark::kMillisecond)->UseRealTime();

BENCHMARK(BM_ServeCallsBesideSlowConnections)
    ->Arg(0)
    ->Arg(2000)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->MinTime(5);

} // namespace

int main(int argc, char** argv)
{
    // Thousands of connections of its own, and the server's.
    rlimit files{};
    if (getrlimit(RLIMIT_NOFILE, &files) == 0) {
        files.rlim_cur = files.rlim_max;
        setrlimit(RLIMIT_NOFILE, &files);
    }
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    // The roots of this run.
    const std::string prefix = "orva-webapi-bench-" + std::to_string(getpid()) + "-";
    std::error_code ec;
    for (const auto& entry : fs::directory_iterator("/tmp", ec))
        if (entry.path().filename().string().compare(0, prefix.size(), prefix) == 0)
            if (getenv("ORVA_BENCH_KEEP") == nullptr)
                fs::remove_all(entry.path(), ec);
    return 0;
}
