// The configuration calls' own files in a test root: the lock file that the
// writers create, and network scripts whose restart fails.
#ifndef ORVA_TESTS_CONF_FILES_H
#define ORVA_TESTS_CONF_FILES_H

#include "module_test.h"

#include <sys/stat.h>

#include <map>
#include <string>

namespace orva_test {

// Created by the first configuration write and kept: it holds no settings.
constexpr const char* kConfigLockFile = "/etc/dhcpd/.dhcpd-config.lock";

// A snapshot of files (appliance path to content) without the lock file.
inline std::map<std::string, std::string> withoutLock(std::map<std::string, std::string> files)
{
    files.erase(kConfigLockFile);
    files.erase(".dhcpd-config.lock");
    return files;
}

// An /etc/rc.network that counts its runs (as the recording one does) and
// fails with message on standard error and exit 1 while any .conf in the
// configuration folder holds failOn; "" fails every run.
inline void installFailingNetworkScript(const TestRoot& root, const std::string& message,
                                        const std::string& failOn = std::string())
{
    std::string script = "#!/bin/sh\necho \"$*\" >> '" + root.path("/etc/rc.network.runs") + "'\n";
    if (!failOn.empty())
        script += "grep -qF -- '" + failOn + "' '" + root.path("/etc/dhcpd") + "'/*.conf 2>/dev/null || exit 0\n";
    script += "echo '" + message + "' >&2\nexit 1\n";
    root.write("/etc/rc.network", script);
    chmod(root.path("/etc/rc.network").c_str(), 0755);
}

} // namespace orva_test

#endif
