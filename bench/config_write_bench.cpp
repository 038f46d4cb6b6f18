// A configuration write's own cost: a server-settings set and a Lease reserve
// through the table on a file-only root (the simulator's root, whose network
// script has dnsmasq --test the fragments), and the network script's run
// alone on the same files. The call's own cost is the difference. Each also
// runs with a network script that does nothing, where the difference is the
// same cost without the check's noise.
#include "api/api_table.h"
#include "orva_webapi.h"

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <fcntl.h>
#include <unistd.h>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <spawn.h>
#include <string>
#include <sys/wait.h>

extern char** environ;

namespace {

enum Script { kCheckScript = 0, kNoopScript = 1 };

const char* const kSettingsA =
    R"({"ifname": "eth0", "enable": true, "leasetime": 60, "pdns": "10.213.0.1", "domain": "demo.lan",
        "subnetData": [{"activated": true, "startip": "10.213.0.100", "endip": "10.213.0.149",
                        "netmask": "255.255.255.0", "gateway": "10.213.0.1"}]})";
const char* const kSettingsB =
    R"({"ifname": "eth0", "enable": true, "leasetime": 90, "pdns": "10.213.0.1", "domain": "demo.lan",
        "subnetData": [{"activated": true, "startip": "10.213.0.100", "endip": "10.213.0.150",
                        "netmask": "255.255.255.0", "gateway": "10.213.0.1"}]})";
const char* const kLeaseLine = "4102444800 02:13:00:00:00:10 10.213.0.137 laptop eth0\n";

Json::Value parse(const char* text)
{
    Json::Value value;
    Json::Reader().parse(text, value);
    return value;
}

const API_TABLE_ROW* rowOf(const char* api, const char* method)
{
    for (const API_TABLE_ROW* row = GetAPITable(); row->api != nullptr; ++row)
        if (strcmp(row->api, api) == 0 && strcmp(row->method, method) == 0)
            return row;
    return nullptr;
}

bool callOk(const char* api, const char* method, const Json::Value& params)
{
    const API_TABLE_ROW* row = rowOf(api, method);
    if (row == nullptr)
        return false;
    ORVA::APIRequest request(params);
    ORVA::APIResponse response;
    row->handler(&request, &response);
    return !response.IsError();
}

// A root laid out by the simulator's setup-root, with eth0 served; removed
// when it goes. ORVA_ROOT names it while it lives.
class BenchRoot {
public:
    explicit BenchRoot(Script script)
    {
        char dir[] = "/tmp/orva-write-bench-XXXXXX";
        if (mkdtemp(dir) == nullptr)
            return;
        dir_ = dir;
        const std::string setup = std::string(ORVA_SOURCE_DIR) + "/standin/scripts/orva-sim setup-root " + dir_ +
                                  " >/dev/null 2>&1";
        if (system(setup.c_str()) != 0)
            return;
        if (script == kNoopScript) {
            std::ofstream(dir_ + "/etc/rc.network") << "#!/bin/sh\nexit 0\n";
        }
        setenv("ORVA_ROOT", dir_.c_str(), 1);
        ready_ = callOk("ORVA.Core.Network.DHCPServer", "set", parse(kSettingsA));
    }
    ~BenchRoot()
    {
        if (!dir_.empty())
            std::filesystem::remove_all(dir_);
        unsetenv("ORVA_ROOT");
    }
    BenchRoot(const BenchRoot&) = delete;
    BenchRoot& operator=(const BenchRoot&) = delete;

    bool ready() const { return ready_; }
    std::string path(const std::string& appliancePath) const { return dir_ + appliancePath; }

private:
    std::string dir_;
    bool ready_ = false;
};

void BM_ServerSettingsSet(benchmark::State& state)
{
    const BenchRoot root(static_cast<Script>(state.range(0)));
    if (!root.ready()) {
        state.SkipWithError("cannot lay out the root");
        return;
    }
    const Json::Value requests[] = {parse(kSettingsB), parse(kSettingsA)};
    size_t turn = 0;
    for (auto _ : state) {
        if (!callOk("ORVA.Core.Network.DHCPServer", "set", requests[turn++ % 2])) {
            state.SkipWithError("the set failed");
            break;
        }
    }
}
BENCHMARK(BM_ServerSettingsSet)->Arg(kCheckScript)->Arg(kNoopScript)->Unit(benchmark::kMillisecond)->UseRealTime();

// Each round starts with the lease in the log and no reservation.
void BM_LeaseReserve(benchmark::State& state)
{
    const BenchRoot root(static_cast<Script>(state.range(0)));
    if (!root.ready()) {
        state.SkipWithError("cannot lay out the root");
        return;
    }
    Json::Value params(Json::objectValue);
    params["ifname"] = "eth0";
    params["ip"] = "10.213.0.137";
    for (auto _ : state) {
        state.PauseTiming();
        std::filesystem::remove(root.path("/etc/dhcpd/dhcpdStatic.ori"));
        std::ofstream(root.path("/etc/dhcpd/dhcpd-leases.log")) << kLeaseLine;
        state.ResumeTiming();
        if (!callOk("ORVA.Core.Network.DHCPServer.Lease", "reserve", params)) {
            state.SkipWithError("the reserve failed");
            break;
        }
    }
}
BENCHMARK(BM_LeaseReserve)->Arg(kCheckScript)->Arg(kNoopScript)->Unit(benchmark::kMillisecond)->UseRealTime();

// The program's exit status, waited for at once (no output kept): the time
// of its run and no more.
int runAndWait(const std::string& program, const char* arg)
{
    std::string copy = program;
    std::string argument = arg;
    char* argv[] = {&copy[0], &argument[0], nullptr};
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
    pid_t pid = -1;
    const int spawned = posix_spawn(&pid, argv[0], &actions, nullptr, argv, environ);
    posix_spawn_file_actions_destroy(&actions);
    int status = -1;
    if (spawned != 0 || waitpid(pid, &status, 0) != pid)
        return -1;
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// The network script alone, on the files of a set.
void BM_NetworkScriptAlone(benchmark::State& state)
{
    const BenchRoot root(static_cast<Script>(state.range(0)));
    if (!root.ready()) {
        state.SkipWithError("cannot lay out the root");
        return;
    }
    for (auto _ : state) {
        if (runAndWait(root.path("/etc/rc.network"), "nat-restart-dhcp") != 0) {
            state.SkipWithError("the network script failed");
            break;
        }
    }
}
BENCHMARK(BM_NetworkScriptAlone)->Arg(kCheckScript)->Arg(kNoopScript)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace

BENCHMARK_MAIN();
