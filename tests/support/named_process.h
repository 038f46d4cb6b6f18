// A real process whose command name is "named", the appliance's DNS server as
// the DNS-serving decision sees it. While one lives, its test holds the
// machine-wide lock of named_lock.h exclusively.
#ifndef ORVA_TESTS_NAMED_PROCESS_H
#define ORVA_TESTS_NAMED_PROCESS_H

#include "named_lock.h"
#include "olibc.h"

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>

namespace orva_test {

class NamedProcess {
public:
    NamedProcess() { holdNamedLockExclusive(); }
    ~NamedProcess()
    {
        stop();
        releaseNamedLockExclusive();
    }
    NamedProcess(const NamedProcess&) = delete;
    NamedProcess& operator=(const NamedProcess&) = delete;

    // True when some process "named" runs that this test did not start.
    bool othersRun() const { return pid_ <= 0 && OLIBCIsProcAlive("named") == 1; }

    // Runs a copy of sleep under the name "named"; true once it is seen.
    bool start()
    {
        std::string pattern = std::filesystem::temp_directory_path().string() + "/orva-named-XXXXXX";
        if (mkdtemp(&pattern[0]) == nullptr)
            return false;
        dir_ = pattern;
        const std::string program = dir_ + "/named";
        std::error_code ec;
        std::filesystem::copy_file("/bin/sleep", program, ec);
        if (ec)
            return false;
        std::filesystem::permissions(program, std::filesystem::perms::owner_all, ec);
        pid_ = fork();
        if (pid_ == 0) {
            execl(program.c_str(), "named", "300", static_cast<char*>(nullptr));
            _exit(127);
        }
        return pid_ > 0 && waitFor(1);
    }

    void stop()
    {
        if (pid_ > 0) {
            kill(pid_, SIGKILL);
            waitpid(pid_, nullptr, 0);
            pid_ = -1;
            waitFor(0);
        }
        if (!dir_.empty()) {
            std::error_code ec;
            std::filesystem::remove_all(dir_, ec);
            dir_.clear();
        }
    }

private:
    static bool waitFor(int alive)
    {
        for (int i = 0; i < 500; ++i) {
            if (OLIBCIsProcAlive("named") == alive)
                return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        return false;
    }

    pid_t pid_ = -1;
    std::string dir_;
};

} // namespace orva_test

#endif
