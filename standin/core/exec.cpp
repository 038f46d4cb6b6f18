// Running programs: fork and exec, never a shell.
#include "core_internal.h"
#include "olibc.h"

#include <cerrno>
#include <cstring>
#include <csignal>
#include <fcntl.h>
#include <linux/close_range.h>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace {

// The appliance's own files (/etc/...) live under the root; programs of the
// system itself (/bin/mkdir) do not.
std::string applianceArgument(const char* arg)
{
    if (strcmp(arg, "/etc") == 0 || strncmp(arg, "/etc/", 5) == 0)
        return olibc::rooted(arg);
    return arg;
}

} // namespace

extern "C" int OLIBCExec(const char* prog, const char* a1, const char* a2, const char* a3, const char* a4)
{
    if (prog == nullptr)
        return -1;
    std::vector<std::string> args;
    args.push_back(applianceArgument(prog));
    for (const char* a : {a1, a2, a3, a4}) {
        if (a == nullptr)
            break;
        args.push_back(applianceArgument(a));
    }
    for (const std::string& a : args)
        if (a.empty())
            return -1;
    std::vector<char*> argv;
    argv.reserve(args.size() + 1);
    for (std::string& a : args)
        argv.push_back(&a[0]);
    argv.push_back(nullptr);

    // The child reports a failed exec through this pipe; a successful exec
    // closes it.
    int report[2];
    if (pipe2(report, O_CLOEXEC) != 0)
        return -1;
    const pid_t pid = fork();
    if (pid < 0) {
        close(report[0]);
        close(report[1]);
        return -1;
    }
    if (pid == 0) {
        close(report[0]);
        // Standard output belongs to the caller's protocol (the host prints
        // its reply there).
        dup2(STDERR_FILENO, STDOUT_FILENO);
        // The program gets nothing of the caller's but the standard streams
        // (no listening or client sockets) and default signal handling.
        const unsigned int reportFd = static_cast<unsigned int>(report[1]);
        if (reportFd > 3)
            close_range(3, reportFd - 1, 0);
        close_range(reportFd + 1, ~0U, 0);
        signal(SIGPIPE, SIG_DFL);
        sigset_t none;
        sigemptyset(&none);
        sigprocmask(SIG_SETMASK, &none, nullptr);
        execv(argv[0], argv.data());
        const int err = errno;
        ssize_t ignored = write(report[1], &err, sizeof(err));
        (void)ignored;
        _exit(127);
    }
    close(report[1]);
    int childErrno = 0;
    ssize_t n;
    do {
        n = read(report[0], &childErrno, sizeof(childErrno));
    } while (n < 0 && errno == EINTR);
    close(report[0]);

    int status = 0;
    while (waitpid(pid, &status, 0) < 0) {
        if (errno != EINTR)
            return -1;
    }
    if (n == static_cast<ssize_t>(sizeof(childErrno)))
        return -1;
    if (WIFEXITED(status))
        return WEXITSTATUS(status);
    if (WIFSIGNALED(status))
        return 128 + WTERMSIG(status);
    return -1;
}
