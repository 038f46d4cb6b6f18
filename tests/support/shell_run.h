// Running a shell command line from a test and collecting its output.
#ifndef ORVA_TESTS_SHELL_RUN_H
#define ORVA_TESTS_SHELL_RUN_H

#include <sys/wait.h>

#include <cstdio>
#include <string>

namespace orva_test {

struct ShellRun {
    int status = -1; // exit status, -1 when the command did not exit normally
    std::string output;
};

// Runs a shell command line and collects what it wrote to the stream it
// redirects into the pipe.
inline ShellRun runShell(const std::string& command)
{
    ShellRun run;
    FILE* pipe = popen(command.c_str(), "r");
    if (pipe == nullptr)
        return run;
    char buffer[4096];
    size_t n;
    while ((n = fread(buffer, 1, sizeof buffer, pipe)) > 0)
        run.output.append(buffer, n);
    const int raw = pclose(pipe);
    if (raw != -1 && WIFEXITED(raw))
        run.status = WEXITSTATUS(raw);
    return run;
}

} // namespace orva_test

#endif
