#include "network_restart.h"

#include "activation.h"
#include "dhcp_server_conf.h"
#include "util/file_io.h"
#include "util/log.h"

#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

// What the restart step logs is what the calls log.
static constexpr const char* kLogUnit = "dhcp_base";

namespace orva {

namespace {

constexpr size_t kKeptOutput = 4096;

// The message as one line of bounded length for a "desc".
std::string oneLine(const std::string& text)
{
    std::string line;
    for (const char c : text) {
        if (line.size() >= 1000)
            break;
        const unsigned char u = static_cast<unsigned char>(c);
        line += (u < 0x20 || u == 0x7f) ? ' ' : c;
    }
    while (!line.empty() && line.back() == ' ')
        line.pop_back();
    while (!line.empty() && line.front() == ' ')
        line.erase(0, 1);
    return line;
}

} // namespace

RestartResult runNetworkRestart()
{
    RestartResult result;
    result.status = -1;
    const std::string script = resolvePath(ORVA_NETWORK_SCRIPT);
    int out[2];
    if (script.empty() || pipe2(out, O_CLOEXEC) != 0)
        return result;
    posix_spawn_file_actions_t actions;
    posix_spawnattr_t attr;
    posix_spawn_file_actions_init(&actions);
    posix_spawnattr_init(&attr);
    // The script gets the output pipe for both streams, nothing else of the
    // caller's files (no sockets of the host) and default signal handling.
    posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
    posix_spawn_file_actions_adddup2(&actions, out[1], STDERR_FILENO);
    posix_spawn_file_actions_addclosefrom_np(&actions, STDERR_FILENO + 1);
    sigset_t none;
    sigset_t defaults;
    sigemptyset(&none);
    sigemptyset(&defaults);
    sigaddset(&defaults, SIGPIPE);
    posix_spawnattr_setsigmask(&attr, &none);
    posix_spawnattr_setsigdefault(&attr, &defaults);
    posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);
    std::string arg0 = script;
    std::string arg1 = ORVA_RESTART_DHCP_ARG;
    char* argv[] = {&arg0[0], &arg1[0], nullptr};
    pid_t pid = -1;
    const int spawned = posix_spawn(&pid, script.c_str(), &actions, &attr, argv, environ);
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attr);
    close(out[1]);
    if (spawned != 0) {
        close(out[0]);
        return result;
    }
    // Read until every writer is gone; a daemon the script leaves behind
    // with the pipe open must not hold the call, so once the script itself
    // has ended only what is already there is taken.
    bool exited = false;
    int status = 0;
    for (;;) {
        pollfd p{out[0], POLLIN, 0};
        const int ready = poll(&p, 1, exited ? 0 : 100);
        if (ready > 0) {
            char buf[4096];
            const ssize_t n = read(out[0], buf, sizeof(buf));
            if (n > 0) {
                if (result.message.size() < kKeptOutput)
                    result.message.append(buf, std::min(static_cast<size_t>(n), kKeptOutput - result.message.size()));
                continue;
            }
            if (n == 0 || errno != EINTR)
                break;
            continue;
        }
        if (exited)
            break;
        const pid_t done = waitpid(pid, &status, WNOHANG);
        if (done == pid)
            exited = true;
        else if (done < 0 && errno != EINTR)
            break;
    }
    close(out[0]);
    if (!exited) {
        while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
        }
    }
    result.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + (WIFSIGNALED(status) ? WTERMSIG(status) : 0);
    noteRestartResult(result.status);
    return result;
}

Outcome commitAndRestart(const ConfChange& change, const WriteFailure& writeFailure)
{
    ConfChange previous;
    if (const std::optional<std::string> failed = commitChange(change, previous))
        return writeFailure(*failed);
    const RestartResult restart = runNetworkRestart();
    if (restart.status == 0)
        return std::nullopt;

    // The service is down or serves what it had: put the previous files back
    // and start it with them.
    ConfChange ignored;
    const bool restored = !commitChange(previous, ignored);
    if (!restored)
        LOG_ERROR("Cannot put the previous configuration back");
    const RestartResult again = runNetworkRestart();
    if (again.status != 0)
        LOG_ERROR("Restart with the previous configuration failed too: %s", oneLine(again.message).c_str());

    std::string desc;
    if (restart.status < 0) {
        LOG_ERROR("Failed to execute /etc/rc.network nat-restart-dhcp");
        desc = "Failed to execute /etc/rc.network nat-restart-dhcp";
    } else {
        const std::string message = oneLine(restart.message);
        LOG_ERROR("Restarting the DHCP service failed (exit %d): %s", restart.status, message.c_str());
        // The reply says which files the service now has: the previous
        // ones, or (a disk that filled meanwhile) still this call's.
        desc = std::string("restarting the DHCP service failed, ") +
               (restored ? "the previous configuration is back: "
                         : "and the previous configuration could not be put back: ") +
               (message.empty() ? "the network script exited " + std::to_string(restart.status) : message);
    }
    return operationFailed(desc);
}

} // namespace orva
