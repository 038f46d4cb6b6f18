#include "process_run.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace orva {

namespace {

constexpr size_t kKeptOutput = 4096;
constexpr size_t kLineChars = 1000;
// What is read from the pipe once the program has ended, at most.
constexpr size_t kDrainAfterEnd = 1 << 20;
// Without a pidfd the program is asked after it after 1, 2, 4 ... ms, then
// every 20 ms.
constexpr int kFirstPauseMillis = 1;
constexpr int kLongestPauseMillis = 20;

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

// A descriptor that becomes readable when the child ends; -1 where the
// kernel has none (before Linux 5.3) or polling was asked for.
int childEndFd(pid_t pid, ChildWait wait)
{
#ifdef SYS_pidfd_open
    if (wait == ChildWait::Pidfd)
        return static_cast<int>(syscall(SYS_pidfd_open, pid, 0));
#endif
    (void)pid;
    (void)wait;
    return -1;
}

void keep(ProcessResult& result, const char* data, size_t size)
{
    if (result.output.size() < kKeptOutput)
        result.output.append(data, std::min(size, kKeptOutput - result.output.size()));
}

// After the program ended: what is already in the pipe, not waiting for a
// daemon it left holding the pipe open, and not for ever from one that
// keeps writing.
void takeWhatIsThere(int fd, ProcessResult& result)
{
    size_t taken = 0;
    char buf[4096];
    pollfd p{fd, POLLIN, 0};
    while (taken < kDrainAfterEnd && poll(&p, 1, 0) > 0) {
        const ssize_t n = read(fd, buf, sizeof(buf));
        if (n == 0 || (n < 0 && errno != EINTR))
            return;
        if (n > 0) {
            keep(result, buf, static_cast<size_t>(n));
            taken += static_cast<size_t>(n);
        }
    }
}

} // namespace

ProcessResult runProcess(const std::vector<std::string>& argv, int timeoutMs)
{
    return runProcess(argv, timeoutMs, ChildWait::Pidfd);
}

ProcessResult runProcess(const std::vector<std::string>& argv, int timeoutMs, ChildWait wait)
{
    ProcessResult result;
    int out[2];
    if (argv.empty() || argv[0].empty() || pipe2(out, O_CLOEXEC) != 0)
        return result;
    const pid_t pid = spawn(argv, out[1]);
    close(out[1]);
    if (pid < 0) {
        close(out[0]);
        return result;
    }
    using Clock = std::chrono::steady_clock;
    const auto deadline = Clock::now() + std::chrono::milliseconds(timeoutMs);
    // The program's end is waited for at once: on its pidfd together with
    // its output, or, without one, by asking after every short pause.
    const int endFd = childEndFd(pid, wait);
    int pauseMs = kFirstPauseMillis;
    bool exited = false;
    bool drained = false;
    bool reaped = true;
    int status = 0;
    while (!exited) {
        pollfd fds[2];
        nfds_t count = 0;
        if (!drained)
            fds[count++] = pollfd{out[0], POLLIN, 0};
        if (endFd >= 0)
            fds[count++] = pollfd{endFd, POLLIN, 0};
        int waitMs = -1;
        if (timeoutMs > 0) {
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
            waitMs = static_cast<int>(std::max<decltype(left)>(0, left));
        }
        if (endFd < 0) {
            waitMs = waitMs < 0 ? pauseMs : std::min(waitMs, pauseMs);
            pauseMs = std::min(pauseMs * 2, kLongestPauseMillis);
        }
        if (poll(fds, count, waitMs) < 0 && errno != EINTR) {
            reaped = false;
            break;
        }
        if (!drained && (fds[0].revents & (POLLIN | POLLHUP | POLLERR)) != 0) {
            char buf[4096];
            const ssize_t n = read(out[0], buf, sizeof(buf));
            if (n > 0)
                keep(result, buf, static_cast<size_t>(n));
            else if (n == 0 || errno != EINTR)
                drained = true;
        }
        const bool ended = endFd < 0 || (fds[count - 1].revents & POLLIN) != 0;
        if (ended) {
            const pid_t done = waitpid(pid, &status, WNOHANG);
            if (done == pid) {
                exited = true;
                break;
            }
            if (done < 0 && errno != EINTR) {
                reaped = false;
                break;
            }
        }
        if (timeoutMs > 0 && Clock::now() >= deadline) {
            kill(pid, SIGKILL);
            result.timedOut = true;
            break;
        }
    }
    if (exited && !drained)
        takeWhatIsThere(out[0], result);
    close(out[0]);
    if (endFd >= 0)
        close(endFd);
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
