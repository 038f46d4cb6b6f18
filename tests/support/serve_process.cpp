/*
 * Runs the web API server as a child process and learns its port from the first line it prints.
 * start spawns the child with its standard output on a pipe, and the other methods then work on
 * the stored pid_. A pid_ of -1 means there is no child left to signal or reap.
 */
#include "serve_process.h"

#include <chrono>
#include <csignal>
#include <fcntl.h>
#include <fstream>
#include <poll.h>
#include <spawn.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

extern char** environ;

namespace orva_test {

bool ServeProcess::start(const std::string& webapi, const std::vector<std::string>& args, const std::string& logPath,
                         const std::vector<std::string>& launcher)
{
    // Close-on-exec keeps the pipe's own descriptors out of the child; the copy that dup2 makes as
    // standard output stays open there.
    int out[2];
    if (pipe2(out, O_CLOEXEC) != 0)
        return false;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, logPath.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0600);
    std::vector<std::string> words = launcher;
    words.insert(words.end(), {webapi, "serve", "--port", "0"});
    words.insert(words.end(), args.begin(), args.end());
    // argv points into the strings of words, so words must not change until the spawn is done.
    std::vector<char*> argv;
    argv.reserve(words.size() + 1);
    for (std::string& w : words)
        argv.push_back(&w[0]);
    argv.push_back(nullptr);
    const int rc = posix_spawn(&pid_, words[0].c_str(), &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    // The parent's write end must go, or the read below would never see end of file when the child
    // exits early.
    close(out[1]);
    if (rc != 0) {
        pid_ = -1;
        close(out[0]);
        return false;
    }
    line_.clear();
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    char c;
    while (std::chrono::steady_clock::now() < until) {
        pollfd p{out[0], POLLIN, 0};
        // Waits in steps of 50 ms so that the 20 s limit is checked even when nothing arrives. A
        // newline, end of file or read error ends the line.
        if (poll(&p, 1, 50) > 0 && (::read(out[0], &c, 1) != 1 || c == '\n'))
            break;
        if (p.revents & POLLIN)
            line_ += c;
    }
    close(out[0]);
    const size_t colon = line_.rfind(':');
    // On this failure pid_ stays set, so that kill() or exitStatusWithin() can still reap the
    // child.
    if (line_.compare(0, 13, "listening on ") != 0 || colon == std::string::npos)
        return false;
    port_ = atoi(line_.c_str() + colon + 1);
    return true;
}

int ServeProcess::exitStatusWithin(int seconds)
{
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
    int status = 0;
    while (pid_ > 0 && waitpid(pid_, &status, WNOHANG) == 0) {
        if (std::chrono::steady_clock::now() >= until)
            return -1;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    pid_ = -1;
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

void ServeProcess::kill()
{
    if (pid_ <= 0)
        return;
    ::kill(pid_, SIGKILL);
    // Reaps the child so that no zombie remains.
    waitpid(pid_, nullptr, 0);
    pid_ = -1;
}

long ServeProcess::memoryKiB(const std::string& field) const
{
    std::ifstream in("/proc/" + std::to_string(pid_) + "/status");
    std::string text;
    while (std::getline(in, text))
        if (text.compare(0, field.size(), field) == 0)
            return std::stol(text.substr(field.size()));
    return -1;
}

} // namespace orva_test
