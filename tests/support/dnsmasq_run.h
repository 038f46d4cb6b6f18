// Running "dnsmasq --test" over configuration fragments, without the test
// framework, so that the fuzz targets check what the module writes as the
// tests do.
#ifndef ORVA_TESTS_DNSMASQ_RUN_H
#define ORVA_TESTS_DNSMASQ_RUN_H

#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <string>
#include <vector>

namespace orva_test {

// The dnsmasq program, "" when it is not installed.
inline std::string dnsmasqProgram()
{
    for (const char* candidate :
         {"/usr/sbin/dnsmasq", "/sbin/dnsmasq", "/usr/bin/dnsmasq", "/usr/local/sbin/dnsmasq"})
        if (access(candidate, X_OK) == 0)
            return candidate;
    return std::string();
}

// Runs "dnsmasq --test" with each file as one --conf-file, as the network
// script hands them over. "" when dnsmasq accepts them all, else its words.
inline std::string dnsmasqRefusal(const std::vector<std::string>& realPaths)
{
    std::string command = dnsmasqProgram() + " --test";
    for (const std::string& p : realPaths)
        command += " '--conf-file=" + p + "'";
    command += " 2>&1";
    FILE* out = popen(command.c_str(), "r");
    if (out == nullptr)
        return "cannot run " + command;
    std::string text;
    char buf[512];
    size_t n;
    while ((n = fread(buf, 1, sizeof(buf), out)) > 0)
        text.append(buf, n);
    const int status = pclose(out);
    if (status != -1 && WIFEXITED(status) && WEXITSTATUS(status) == 0)
        return std::string();
    return text.empty() ? "dnsmasq failed without a message" : text;
}

} // namespace orva_test

#endif
