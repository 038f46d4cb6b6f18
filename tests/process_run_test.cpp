// The module's program runner: what it keeps of a program's output, and
// that no program holds a call past its time, whatever it does with its
// output.
#include "util/process_run.h"

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <functional>
#include <ostream>
#include <string>
#include <vector>

namespace orva {

// The wait's name in the test's title.
void PrintTo(ChildWait wait, std::ostream* os);
void PrintTo(ChildWait wait, std::ostream* os)
{
    *os << (wait == ChildWait::Pidfd ? "pidfd" : "polling");
}

} // namespace orva

namespace {

using orva::ChildWait;
using orva::ProcessResult;

// Each case runs with either wait: on a pidfd and, as where the kernel has
// none, by asking after short pauses.
class ProcessRunTest : public ::testing::TestWithParam<ChildWait> {
protected:
    ProcessResult runProcess(const std::vector<std::string>& argv, int timeoutMs = 0) const
    {
        return orva::runProcess(argv, timeoutMs, GetParam());
    }
};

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

TEST_P(ProcessRunTest, KeepsBothStreamsAndTheStatusAndPassesArgumentsAsGiven)
{
    const ProcessResult r = runProcess(
        {"/bin/sh", "-c", "printf '%s|' \"$@\"; echo err >&2; exit 3", "sh", "a b", "", "$HOME;x"});
    EXPECT_EQ(r.status, 3);
    EXPECT_FALSE(r.timedOut);
    EXPECT_EQ(r.output, "a b||$HOME;x|err\n");
}

TEST_P(ProcessRunTest, KeepsTheFirstFourKibibytes)
{
    const ProcessResult r = runProcess({"/bin/sh", "-c", "head -c 100000 /dev/zero | tr '\\0' x"});
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.output, std::string(4096, 'x'));
}

TEST_P(ProcessRunTest, WhatCannotBeRunIsNoSuccess)
{
    EXPECT_LT(runProcess({"/nonexistent/tool"}).status, 0);
    EXPECT_LT(runProcess({}).status, 0);
    EXPECT_EQ(runProcess({"/bin/sh", "-c", "kill -TERM $$"}).status, 128 + SIGTERM);
}

TEST_P(ProcessRunTest, AStuckProgramIsKilledAtItsTime)
{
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

TEST_P(ProcessRunTest, ADaemonLeftWithTheOutputOpenDoesNotHoldTheCall)
{
    ProcessResult r;
    const double seconds = secondsOf([&] { r = runProcess({"/bin/sh", "-c", "sleep 30 & echo $!; echo started"}); });
    EXPECT_EQ(r.status, 0);
    EXPECT_LT(seconds, 10);
    const size_t eol = r.output.find('\n');
    ASSERT_NE(eol, std::string::npos) << r.output;
    EXPECT_EQ(r.output.substr(eol), "\nstarted\n");
    kill(std::stoi(r.output.substr(0, eol)), SIGKILL);
}

// A program that closes its output and runs on is still waited for, and its
// status is its own.
TEST_P(ProcessRunTest, TheEndIsSeenAfterTheOutputClosed)
{
    const ProcessResult r = runProcess({"/bin/sh", "-c", "echo bye; exec >&- 2>&-; sleep 0.2; exit 4"}, 10000);
    EXPECT_FALSE(r.timedOut);
    EXPECT_EQ(r.status, 4);
    EXPECT_EQ(r.output, "bye\n");
}

INSTANTIATE_TEST_SUITE_P(Waits, ProcessRunTest, ::testing::Values(ChildWait::Pidfd, ChildWait::Polling),
                         [](const ::testing::TestParamInfo<ChildWait>& waitInfo) {
                             return waitInfo.param == ChildWait::Pidfd ? "Pidfd" : "Polling";
                         });

TEST(ProcessRunLineTest, OneLineBlanksControlsAndBoundsTheLength)
{
    EXPECT_EQ(orva::oneLine("  first\nsecond\t\x7f end \r\n"), "first second   end");
    EXPECT_EQ(orva::oneLine(std::string(5000, 'a')).size(), 1000u);
    EXPECT_EQ(orva::oneLine(" \n "), "");
}

} // namespace
