// Asks the installed dnsmasq whether it accepts configuration files
// ("dnsmasq --test"), the check that the daemon itself makes at start.
#ifndef ORVA_TESTS_DNSMASQ_SYNTAX_H
#define ORVA_TESTS_DNSMASQ_SYNTAX_H

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace orva_test {

inline std::string dnsmasqBinary()
{
    for (const char* path : {"/usr/sbin/dnsmasq", "/usr/bin/dnsmasq", "/sbin/dnsmasq"}) {
        if (access(path, X_OK) == 0)
            return path;
    }
    return std::string();
}

// Success when dnsmasq reads every file (real paths) without complaint; the
// failure carries dnsmasq's own message.
inline ::testing::AssertionResult dnsmasqAccepts(const std::vector<std::string>& realPaths)
{
    const std::string binary = dnsmasqBinary();
    if (binary.empty())
        return ::testing::AssertionFailure() << "dnsmasq is not installed (package dnsmasq-base)";
    std::string command = binary + " --test";
    for (const std::string& path : realPaths)
        command += " --conf-file='" + path + "'";
    command += " 2>&1";
    FILE* out = popen(command.c_str(), "r");
    if (out == nullptr)
        return ::testing::AssertionFailure() << "cannot run " << command;
    std::string text;
    char buf[4096];
    size_t n;
    while ((n = fread(buf, 1, sizeof(buf), out)) > 0)
        text.append(buf, n);
    const int status = pclose(out);
    if (status == 0 && text.find("syntax check OK") != std::string::npos)
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << command << "\n" << text;
}

} // namespace orva_test

#endif
