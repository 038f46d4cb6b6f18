// Kea's lease commands as a page or a script would call them, with the same
// kind of client loop as webapi_bench's serve benchmarks: a page of 100
// leases (the first and one from the middle of the address order) and every
// lease, through the control agent over one kept-alive HTTP connection and
// through kea-dhcp4's unix control socket (one connection a command, as Kea
// closes it after each reply). bench/kea/run.sh starts the two daemons on
// the project's lease fixture and runs this.
//
//   KEA_BENCH_AGENT_PORT=8000 KEA_BENCH_SOCKET=/path/dhcp4.sock
//   KEA_BENCH_MIDDLE=10.0.195.80 kea_bench [benchmark flags]
// (KEA_BENCH_MIDDLE: the page that follows this address.)
#include <benchmark/benchmark.h>
#include <httplib.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <stdexcept>
#include <string>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

std::string setting(const char* name)
{
    const char* value = getenv(name);
    if (value == nullptr || *value == '\0')
        throw std::runtime_error(std::string(name) + " is not set (bench/kea/run.sh sets it)");
    return value;
}

// range(0): 0 the first page, 1 the page after the middle address.
std::string pageCommand(const benchmark::State& state, bool throughAgent)
{
    const std::string from = state.range(0) == 0 ? "start" : setting("KEA_BENCH_MIDDLE");
    return std::string(R"({"command": "lease4-get-page", )") + (throughAgent ? R"("service": ["dhcp4"], )" : "") +
           R"("arguments": {"from": ")" + from + R"(", "limit": 100}})";
}

std::string allCommand(bool throughAgent)
{
    return std::string(R"({"command": "lease4-get-all")") + (throughAgent ? R"(, "service": ["dhcp4"])" : "") + "}";
}

// The leases of a successful reply (Kea ends it with
// `"result": 0, "text": "N IPv4 lease(s) found." }`), or -1.
long leasesOf(const std::string& reply)
{
    const size_t tail = reply.size() > 200 ? reply.size() - 200 : 0;
    const size_t result = reply.find("\"result\": 0,", tail);
    const size_t text = reply.find("\"text\": \"", tail);
    if (result == std::string::npos || text == std::string::npos ||
        reply.find(" IPv4 lease(s) found.", text) == std::string::npos)
        return -1;
    return strtol(reply.c_str() + text + 9, nullptr, 10);
}

// One command on a fresh connection to the unix socket; the reply read to
// the end (Kea closes the connection once it has sent it).
std::string askSocket(const std::string& path, const std::string& command)
{
    const int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    if (fd < 0 || path.size() >= sizeof(address.sun_path))
        throw std::runtime_error("no socket for " + path);
    memcpy(address.sun_path, path.c_str(), path.size() + 1);
    std::string reply;
    if (connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof(address)) == 0 &&
        send(fd, command.data(), command.size(), MSG_NOSIGNAL) == static_cast<ssize_t>(command.size())) {
        char buf[1 << 16];
        for (;;) {
            const ssize_t n = recv(fd, buf, sizeof(buf), 0);
            if (n > 0)
                reply.append(buf, static_cast<size_t>(n));
            else if (n == 0 || errno != EINTR)
                break;
        }
    }
    close(fd);
    return reply;
}

void setLatencies(benchmark::State& state, std::vector<double>& latencies, size_t replyBytes, long leases)
{
    if (latencies.empty())
        return;
    std::sort(latencies.begin(), latencies.end());
    state.counters["median_ms"] = latencies[latencies.size() / 2];
    state.counters["p99_ms"] = latencies[latencies.size() * 99 / 100];
    state.counters["replyKiB"] = static_cast<double>(replyBytes) / 1024;
    state.counters["leases"] = static_cast<double>(leases);
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()));
}

// The command again and again through the control agent on one kept-alive
// connection; `expected` leases in every reply.
void pollAgent(benchmark::State& state, const std::string& command, long expected)
{
    httplib::Client client("127.0.0.1", atoi(setting("KEA_BENCH_AGENT_PORT").c_str()));
    client.set_keep_alive(true);
    client.set_tcp_nodelay(true);
    client.set_read_timeout(60, 0);
    std::vector<double> latencies;
    size_t replyBytes = 0;
    long leases = -1;
    for (auto _ : state) {
        const auto start = Clock::now();
        const httplib::Result res = client.Post("/", command, "application/json");
        latencies.push_back(std::chrono::duration<double, std::milli>(Clock::now() - start).count());
        // The agent's reply is a list of one reply per service.
        leases = res && res->status == 200 && res->body.compare(0, 3, "[ {") == 0 ? leasesOf(res->body) : -1;
        if (leases < 0 || (expected >= 0 && leases != expected)) {
            state.SkipWithError("a command failed");
            break;
        }
        replyBytes = res->body.size();
    }
    setLatencies(state, latencies, replyBytes, leases);
}

// The same through kea-dhcp4's own socket, a connection per command.
void pollSocket(benchmark::State& state, const std::string& command, long expected)
{
    const std::string path = setting("KEA_BENCH_SOCKET");
    std::vector<double> latencies;
    size_t replyBytes = 0;
    long leases = -1;
    for (auto _ : state) {
        const auto start = Clock::now();
        const std::string reply = askSocket(path, command);
        latencies.push_back(std::chrono::duration<double, std::milli>(Clock::now() - start).count());
        leases = reply.compare(0, 2, "{ ") == 0 ? leasesOf(reply) : -1;
        if (leases < 0 || (expected >= 0 && leases != expected)) {
            state.SkipWithError("a command failed");
            break;
        }
        replyBytes = reply.size();
    }
    setLatencies(state, latencies, replyBytes, leases);
}

void BM_KeaAgentPage(benchmark::State& state)
{
    pollAgent(state, pageCommand(state, true), 100);
}

void BM_KeaSocketPage(benchmark::State& state)
{
    pollSocket(state, pageCommand(state, false), 100);
}

// Every lease: as many as the daemon holds (the counter says how many).
void BM_KeaAgentAll(benchmark::State& state)
{
    pollAgent(state, allCommand(true), -1);
}

void BM_KeaSocketAll(benchmark::State& state)
{
    pollSocket(state, allCommand(false), -1);
}

BENCHMARK(BM_KeaAgentPage)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_KeaSocketPage)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_KeaAgentAll)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_KeaSocketAll)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace

BENCHMARK_MAIN();
