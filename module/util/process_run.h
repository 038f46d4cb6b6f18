// Running a program of the system without a shell, with its output kept:
// the network script and the release tools take argument vectors that the
// platform's exec (four arguments at most, output not kept) cannot pass.
#ifndef ORVA_UTIL_PROCESS_RUN_H
#define ORVA_UTIL_PROCESS_RUN_H

#include <string>
#include <vector>

namespace orva {

struct ProcessResult {
    int status = -1;       // exit status, 128 + signal; negative when it could not be run
    bool timedOut = false; // killed for running past its time
    std::string output;    // what it wrote on either stream (its first 4 KiB)
};

// Runs argv[0] (a full path, not looked up) with argv as its arguments and
// waits. The program gets /dev/null as input, one pipe for both output
// streams, none of the caller's other files and default signal handling.
// timeoutMs > 0: a program still running after that long is killed.
ProcessResult runProcess(const std::vector<std::string>& argv, int timeoutMs = 0);

// How runProcess waits for the program's end: on a pidfd, woken the moment it
// ends; or, as where the kernel has no pidfd, asking after short pauses.
enum class ChildWait { Pidfd, Polling };
ProcessResult runProcess(const std::vector<std::string>& argv, int timeoutMs, ChildWait wait);

// The text as one line of at most 1000 characters, control characters
// blanked, for a log line or a "desc".
std::string oneLine(const std::string& text);

} // namespace orva

#endif
