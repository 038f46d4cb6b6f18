// The module's program runner: what it keeps of a program's output, and
// that no program holds a call past its time, whatever it does with its
// output.
#include "util/process_run.h"

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <functional>
#include <string>

namespace {

using orva::ProcessResult;
using orva::runProcess;

// Runs small shell scripts through runProcess and checks status, kept output and time taken.
// Scripts with a 30-second sleep are timed with secondsOf against a bound of 10 seconds. A status
// is the program's exit code, 128 plus the number of the signal that ended it, or negative if
// nothing could be run.
double secondsOf(const std::function<void()>& run)
{
    const auto start = std::chrono::steady_clock::now();
    run();
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

TEST(ProcessRunTest, KeepsBothStreamsAndTheStatusAndPassesArgumentsAsGiven)
{
    // The word sh fills $0, so $@ holds the three words after it, and printf repeats its format
    // for each: "a b|", "|" and "$HOME;x|".
    const ProcessResult r = runProcess(
        {"/bin/sh", "-c", "printf '%s|' \"$@\"; echo err >&2; exit 3", "sh", "a b", "", "$HOME;x"});
    EXPECT_EQ(r.status, 3);
    EXPECT_FALSE(r.timedOut);
    EXPECT_EQ(r.output, "a b||$HOME;x|err\n");
}

TEST(ProcessRunTest, KeepsTheFirstFourKibibytes)
{
    const ProcessResult r = runProcess({"/bin/sh", "-c", "head -c 100000 /dev/zero | tr '\\0' x"});
    // Status 0 shows that the excess is still drained: a pipe closed after 4096 bytes would end tr
    // with SIGPIPE.
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.output, std::string(4096, 'x'));
}

TEST(ProcessRunTest, WhatCannotBeRunIsNoSuccess)
{
    EXPECT_LT(runProcess({"/nonexistent/tool"}).status, 0);
    EXPECT_LT(runProcess({}).status, 0);
    EXPECT_EQ(runProcess({"/bin/sh", "-c", "kill -TERM $$"}).status, 128 + SIGTERM);
}

TEST(ProcessRunTest, AStuckProgramIsKilledAtItsTime)
{
    // With exec the sleep itself is the process to kill. In the second case the output ends at
    // once, so the wait for the exit needs the time limit too.
    const struct {
        const char* what;
        const char* script;
    } cases[] = {
        {"writes nothing", "exec sleep 30"},
        {"closes its output first", "exec >&- 2>&-; exec sleep 30"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        ProcessResult r;
        const double seconds = secondsOf([&] { r = runProcess({"/bin/sh", "-c", c.script}, 300); });
        EXPECT_TRUE(r.timedOut);
        EXPECT_EQ(r.status, 128 + SIGKILL);
        EXPECT_LT(seconds, 10);
    }
}

TEST(ProcessRunTest, ADaemonLeftWithTheOutputOpenDoesNotHoldTheCall)
{
    ProcessResult r;
    // The background sleep inherits the output pipe, so waiting for end of output would take 30
    // seconds.
    const double seconds = secondsOf([&] { r = runProcess({"/bin/sh", "-c", "sleep 30 & echo $!; echo started"}); });
    EXPECT_EQ(r.status, 0);
    EXPECT_LT(seconds, 10);
    const size_t eol = r.output.find('\n');
    ASSERT_NE(eol, std::string::npos) << r.output;
    EXPECT_EQ(r.output.substr(eol), "\nstarted\n");
    kill(std::stoi(r.output.substr(0, eol)), SIGKILL);
}

TEST(ProcessRunTest, OneLineBlanksControlsAndBoundsTheLength)
{
    // A control character becomes one blank and inner runs stay: tab, DEL and space give three
    // blanks.
    EXPECT_EQ(orva::oneLine("  first\nsecond\t\x7f end \r\n"), "first second   end");
    EXPECT_EQ(orva::oneLine(std::string(5000, 'a')).size(), 1000u);
    EXPECT_EQ(orva::oneLine(" \n "), "");
}

} // namespace
