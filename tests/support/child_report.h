// Running a part of a test in a child process (for a namespace or a mount
// of its own, which must not reach the rest of the test run) and taking its
// text back.
#ifndef ORVA_TESTS_CHILD_REPORT_H
#define ORVA_TESTS_CHILD_REPORT_H

#include <sys/wait.h>
#include <unistd.h>

#include <functional>
#include <string>

namespace orva_test {

// body's text, as the child returned it; "skip: ..." when no child could be
// started, "child failed" when it ended without a report.
inline std::string reportFromChild(const std::function<std::string()>& body)
{
    int report[2];
    if (pipe(report) != 0)
        return "skip: no pipe";
    const pid_t child = fork();
    if (child < 0) {
        close(report[0]);
        close(report[1]);
        return "skip: no fork";
    }
    if (child == 0) {
        close(report[0]);
        const std::string text = body();
        (void)!write(report[1], text.data(), text.size());
        _exit(0);
    }
    close(report[1]);
    std::string text;
    char buf[4096];
    ssize_t n;
    while ((n = read(report[0], buf, sizeof(buf))) > 0)
        text.append(buf, static_cast<size_t>(n));
    close(report[0]);
    int status = 0;
    waitpid(child, &status, 0);
    return WIFEXITED(status) && WEXITSTATUS(status) == 0 ? text : "child failed";
}

} // namespace orva_test

#endif
