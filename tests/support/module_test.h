// Test support: a private root directory per test, the module's syslog
// messages captured, and calls through the module's API table.
#ifndef ORVA_TESTS_MODULE_TEST_H
#define ORVA_TESTS_MODULE_TEST_H

#include <gtest/gtest.h>
#include <json/json.h>

#include <string>
#include <utility>
#include <vector>

namespace orva_test {

struct LogLine {
    int priority;
    std::string message;
};

// Messages sent to syslog since the last clearLog().
const std::vector<LogLine>& capturedLog();
void clearLog();
// True when a message of that priority contains text.
bool logged(int priority, const std::string& text);
// Every captured message, one per line, for failure output.
std::string logText();

// A fresh root directory, set as ORVA_ROOT while it lives. When it goes,
// ORVA_ROOT is given back the value it found (a root made inside another
// leaves the outer one in force), or unset when it found none.
class TestRoot {
public:
    TestRoot();
    ~TestRoot();
    TestRoot(const TestRoot&) = delete;
    TestRoot& operator=(const TestRoot&) = delete;

    const std::string& dir() const { return dir_; }
    // The real path of an appliance path ("/etc/dhcpd/x" -> "<root>/etc/dhcpd/x").
    std::string path(const std::string& appliancePath) const;

    void write(const std::string& appliancePath, const std::string& content) const;
    std::string read(const std::string& appliancePath) const;
    bool exists(const std::string& appliancePath) const;
    void remove(const std::string& appliancePath) const;
    // Names of the files in an appliance directory, sorted.
    std::vector<std::string> list(const std::string& applianceDir) const;

    // The platform's interface list: NAME TYPE lines.
    void setInterfaces(const std::vector<std::pair<std::string, int>>& interfaces) const;
    // An /etc/rc.network that appends one line to /etc/rc.network.runs per run
    // and exits with exitCode.
    void installRecordingNetworkScript(int exitCode = 0) const;
    // How often the recording script ran.
    int networkScriptRuns() const;

private:
    std::string dir_;
    bool hadRoot_ = false;
    std::string previousRoot_;
};

// The reply of one call through the module's API table.
struct ApiReply {
    bool reached = false; // a row served the request
    bool set = false;     // the handler set a reply
    bool error = false;
    int code = 0;
    int replies = 0;
    Json::Value body;
};

ApiReply callApi(const std::string& api, int version, const std::string& method,
                 const Json::Value& params = Json::Value(Json::objectValue));
// The content of a file named by its real path; "" when it cannot be read.
std::string readFileText(const std::string& realPath);
// Parses JSON text; fails the test on bad text.
Json::Value parseJson(const std::string& text);

// A test with its own root and an empty log.
class ModuleTest : public ::testing::Test {
protected:
    ModuleTest() { clearLog(); }
    TestRoot root;
};

} // namespace orva_test

#endif
