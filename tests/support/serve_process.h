// A `webapi serve` of the tests, started as a program on a free loopback
// port with its standard error in a log file.
#ifndef ORVA_TEST_SERVE_PROCESS_H
#define ORVA_TEST_SERVE_PROCESS_H

#include <sys/types.h>

#include <string>
#include <vector>

namespace orva_test {

class ServeProcess {
public:
    ServeProcess() = default;
    ~ServeProcess() { kill(); }
    ServeProcess(const ServeProcess&) = delete;
    ServeProcess& operator=(const ServeProcess&) = delete;

    // Starts webapi (a path) with args after "serve --port 0" and waits up
    // to 20 s for its first line. False when it printed no "listening on"
    // line (line() has what it printed; it may have exited). launcher: a
    // program and its words that run webapi (e.g. prlimit).
    bool start(const std::string& webapi, const std::vector<std::string>& args, const std::string& logPath,
               const std::vector<std::string>& launcher = {});
    // The exit status once it has ended by itself, within seconds; -1 when
    // it is still running then or was ended by a signal.
    int exitStatusWithin(int seconds);
    void kill();

    pid_t pid() const { return pid_; }
    int port() const { return port_; }
    const std::string& line() const { return line_; }
    // A figure of its /proc/PID/status in KiB ("VmHWM:", "VmRSS:"); -1 when
    // it cannot be read.
    long memoryKiB(const std::string& field) const;

private:
    pid_t pid_ = -1;
    int port_ = 0;
    std::string line_;
};

} // namespace orva_test

#endif
