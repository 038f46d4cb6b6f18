// Asking the installed dnsmasq whether it takes a set of configuration
// fragments: the module's files must never stop the service at a restart.
#ifndef ORVA_TESTS_DNSMASQ_CHECK_H
#define ORVA_TESTS_DNSMASQ_CHECK_H

#include "dnsmasq_run.h"
#include "module_test.h"

#include <fstream>
#include <string>
#include <vector>

namespace orva_test {

#define ORVA_SKIP_WITHOUT_DNSMASQ()                                                                                  \
    do {                                                                                                             \
        if (orva_test::dnsmasqProgram().empty())                                                                     \
            GTEST_SKIP() << "dnsmasq is not installed (Debian package dnsmasq-base): cannot check fragments";        \
    } while (0)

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
