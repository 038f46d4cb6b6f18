// Asking the installed dnsmasq whether it takes a set of configuration
// fragments: the module's files must never stop the service at a restart.
#ifndef ORVA_TESTS_DNSMASQ_CHECK_H
#define ORVA_TESTS_DNSMASQ_CHECK_H

#include "module_test.h"

#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

namespace orva_test {

// The dnsmasq program, "" when it is not installed.
inline std::string dnsmasqProgram()
{
    for (const char* candidate : {"/usr/sbin/dnsmasq", "/sbin/dnsmasq", "/usr/bin/dnsmasq", "/usr/local/sbin/dnsmasq"})
        if (access(candidate, X_OK) == 0)
            return candidate;
    return std::string();
}

#define ORVA_SKIP_WITHOUT_DNSMASQ()                                                                        \
    do {                                                                                                   \
        if (orva_test::dnsmasqProgram().empty())                                                           \
            GTEST_SKIP() << "dnsmasq is not installed (Debian package dnsmasq-base): cannot check fragments"; \
    } while (0)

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

// dnsmasqRefusal of one fragment given as text.
inline std::string dnsmasqRefusalOfText(const TestRoot& root, const std::string& text)
{
    root.write("/dnsmasq-check.conf", text);
    return dnsmasqRefusal({root.path("/dnsmasq-check.conf")});
}

// The real paths of every .conf fragment in the root's /etc/dhcpd.
inline std::vector<std::string> dhcpdFragments(const TestRoot& root)
{
    std::vector<std::string> paths;
    for (const std::string& name : root.list("/etc/dhcpd"))
        if (name.size() > 5 && name.compare(name.size() - 5, 5, ".conf") == 0 && name[0] != '.')
            paths.push_back(root.path("/etc/dhcpd/" + name));
    return paths;
}

} // namespace orva_test

#endif
