/*
 * Starts a program, gathers its output through one pipe and turns its end into a status.
 * runProcess calls spawn, then takes turns between polling the pipe and asking waitpid, all on the
 * calling thread, so a silent program cannot hold it in a read. When the loop ends the pipe is
 * closed, and a child not yet reaped is waited for before the status is filled in. oneLine stands
 * apart and makes such text fit for a log line.
 */
#include "process_run.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace orva {

namespace {

constexpr size_t kKeptOutput = 4096;
constexpr size_t kLineChars = 1000;

int statusOf(int waitStatus)
{
    if (WIFEXITED(waitStatus))
        return WEXITSTATUS(waitStatus);
    // The shell's convention: a program ended by SIGKILL (9) gives 137.
    return 128 + (WIFSIGNALED(waitStatus) ? WTERMSIG(waitStatus) : 0);
}

pid_t spawn(const std::vector<std::string>& args, int outFd)
{
    posix_spawn_file_actions_t actions;
    posix_spawnattr_t attr;
    posix_spawn_file_actions_init(&actions);
    posix_spawnattr_init(&attr);
    posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    // File actions run in the order they are added: both streams must be duplicated from outFd
    // before the close-from action below closes it in the child.
    posix_spawn_file_actions_adddup2(&actions, outFd, STDOUT_FILENO);
    posix_spawn_file_actions_adddup2(&actions, outFd, STDERR_FILENO);
    // No sockets of the host reach the program.
    posix_spawn_file_actions_addclosefrom_np(&actions, STDERR_FILENO + 1);
    sigset_t none;
    sigset_t defaults;
    sigemptyset(&none);
    sigemptyset(&defaults);
    sigaddset(&defaults, SIGPIPE);
    // A blocked signal or an ignored SIGPIPE would otherwise be inherited across the exec.
    posix_spawnattr_setsigmask(&attr, &none);
    posix_spawnattr_setsigdefault(&attr, &defaults);
    posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);
    // argv needs writable char pointers, so it points into these copies, which must stay alive and
    // unchanged until posix_spawn returns.
    std::vector<std::string> copies = args;
    std::vector<char*> argv;
    argv.reserve(copies.size() + 1);
    for (std::string& a : copies)
        argv.push_back(&a[0]);
    argv.push_back(nullptr);
    pid_t pid = -1;
    const int spawned = posix_spawn(&pid, copies[0].c_str(), &actions, &attr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attr);
    return spawned == 0 ? pid : -1;
}

} // namespace

ProcessResult runProcess(const std::vector<std::string>& argv, int timeoutMs)
{
    ProcessResult result;
    int out[2];
    if (argv.empty() || argv[0].empty() || pipe2(out, O_CLOEXEC) != 0)
        return result;
    const pid_t pid = spawn(argv, out[1]);
    // The parent's write end has to go, or read would never report end of file.
    close(out[1]);
    if (pid < 0) {
        close(out[0]);
        return result;
    }
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    // Read until every writer is gone; a daemon the program leaves behind
    // with the pipe open must not hold the call, so once the program itself
    // has ended only what is already there is taken.
    bool exited = false;
    bool drained = false;
    bool reaped = true;
    int status = 0;
    for (;;) {
        if (!drained) {
            pollfd p{out[0], POLLIN, 0};
            // The 100 ms limit brings the loop round to waitpid even when nothing is written.
            // After the exit was seen, 0 takes only what is already waiting.
            if (poll(&p, 1, exited ? 0 : 100) > 0) {
                char buf[4096];
                const ssize_t n = read(out[0], buf, sizeof(buf));
                if (n > 0) {
                    // Output past the limit is still read and dropped, so that the program does
                    // not block on a full pipe. With 4000 bytes kept, a read of 500 adds 96.
                    if (result.output.size() < kKeptOutput)
                        result.output.append(buf,
                                             std::min(static_cast<size_t>(n), kKeptOutput - result.output.size()));
                } else if (n == 0 || errno != EINTR) {
                    drained = true;
                }
                continue;
            }
        } else if (!exited) {
            // Its output closed, the program runs on: waited for at the
            // same pace, and within the same time.
            poll(nullptr, 0, 100);
        }
        // Tested after the poll, not right after waitpid, so that output written just before the
        // exit gets one more pass.
        if (exited)
            break;
        const pid_t done = waitpid(pid, &status, WNOHANG);
        if (done == pid) {
            exited = true;
        } else if (done < 0 && errno != EINTR) {
            // waitpid failed for good, for instance because the child was reaped elsewhere; its
            // status cannot be learned.
            reaped = false;
            break;
        } else if (timeoutMs > 0 && std::chrono::steady_clock::now() >= deadline) {
            // The kill only sends the signal; the blocking waitpid after the loop collects the
            // child, so no zombie stays behind.
            kill(pid, SIGKILL);
            result.timedOut = true;
            break;
        }
    }
    close(out[0]);
    if (!exited && reaped) {
        pid_t done;
        while ((done = waitpid(pid, &status, 0)) < 0 && errno == EINTR) {
        }
        reaped = done == pid;
    }
    // A program whose end was not seen reports no status: never a success.
    result.status = reaped ? statusOf(status) : -1;
    return result;
}

std::string oneLine(const std::string& text)
{
    std::string line;
    for (const char c : text) {
        if (line.size() >= kLineChars)
            break;
        // The unsigned cast keeps bytes from 0x80 up, such as UTF-8 text, from comparing as
        // negative and being blanked.
        const unsigned char u = static_cast<unsigned char>(c);
        line += (u < 0x20 || u == 0x7f) ? ' ' : c;
    }
    // Blanked line ends are trimmed too: "\tab\n" becomes "ab".
    while (!line.empty() && line.back() == ' ')
        line.pop_back();
    const size_t first = line.find_first_not_of(' ');
    return first == std::string::npos ? std::string() : line.substr(first);
}

} // namespace orva
