/*
 * Turns SIGTERM or SIGINT into one call of a callback on an ordinary thread. The handler writes a
 * byte to a pipe; the waiting thread reads it, records the signal and runs the callback, while
 * wakeStopWaiter sends a different byte that ends the thread without it. installStopSignals must
 * succeed first, because it makes the pipe.
 */
#include "webapi_signals.h"

#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>

namespace webapi {

namespace {

int gPipe[2] = {-1, -1};
std::atomic<bool> gSignalled{false};

constexpr char kSignalByte = 's';
constexpr char kWakeByte = 'w';

void onStopSignal(int)
{
    // The handler may interrupt code that is about to read errno, and write can change it.
    const int savedErrno = errno;
    const char byte = kSignalByte;
    // The write end does not block: a full pipe already holds a stop request.
    ssize_t ignored = write(gPipe[1], &byte, 1);
    (void)ignored;
    errno = savedErrno;
}

void writeByte(char byte)
{
    ssize_t n;
    do {
        n = write(gPipe[1], &byte, 1);
    } while (n < 0 && errno == EINTR);
}

} // namespace

bool installStopSignals(std::string& error)
{
    // Made before the handlers are installed, so that an early signal finds a pipe. The read end
    // stays blocking, as the waiter sleeps in read.
    if (pipe2(gPipe, O_CLOEXEC) != 0 || fcntl(gPipe[1], F_SETFL, O_NONBLOCK) != 0) {
        error = std::string("cannot make the signal pipe: ") + strerror(errno);
        return false;
    }
    struct sigaction action;
    memset(&action, 0, sizeof(action));
    action.sa_handler = onStopSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    if (sigaction(SIGTERM, &action, nullptr) != 0 || sigaction(SIGINT, &action, nullptr) != 0) {
        error = std::string("cannot install the signal handlers: ") + strerror(errno);
        return false;
    }
    return true;
}

std::thread startStopWaiter(std::function<void()> onSignal)
{
    return std::thread([onSignal = std::move(onSignal)] {
        char byte = 0;
        for (;;) {
            const ssize_t n = read(gPipe[0], &byte, 1);
            if (n < 0 && errno == EINTR)
                continue;
            if (n != 1 || byte == kWakeByte)
                return;
            // Set before the callback, so that whatever it sets going already sees
            // stopSignalReceived() as true.
            gSignalled.store(true);
            onSignal();
            return;
        }
    });
}

void wakeStopWaiter()
{
    writeByte(kWakeByte);
}

bool stopSignalReceived()
{
    return gSignalled.load();
}

} // namespace webapi
