/*
 * Gives each test a private file tree, a record of syslog messages and a way to call API handlers
 * directly. A TestRoot makes a temporary directory and points ORVA_ROOT at it, and its file
 * helpers turn appliance paths into paths below that directory. Captured messages go to one list
 * for the whole process, which outlives a single test, so it has to be cleared between tests.
 * callApi finds the handler in the API table, runs it in this process and copies its response into
 * an ApiReply.
 */
#include "module_test.h"

#include "api/api_table.h"
#include "named_lock.h"
#include "syslog_hook.h"

#include <cstdlib>
#include <dirent.h>
#include <fstream>
#include <mutex>
#include <sstream>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>

namespace orva_test {

namespace {

std::mutex gLogMutex;
std::vector<LogLine> gLog;

void captureSink(int priority, const char* message)
{
    std::lock_guard<std::mutex> lock(gLogMutex);
    gLog.push_back({priority, message});
}

// Initialising this constant installs the sink as a side effect, so no test has to do it.
const bool gSinkInstalled = [] {
    orva::setSyslogSink(captureSink);
    orva::setSyslogForward(false);
    return true;
}();

} // namespace

const std::vector<LogLine>& capturedLog()
{
    (void)gSinkInstalled;
    return gLog;
}

void clearLog()
{
    (void)gSinkInstalled;
    std::lock_guard<std::mutex> lock(gLogMutex);
    gLog.clear();
}

bool logged(int priority, const std::string& text)
{
    std::lock_guard<std::mutex> lock(gLogMutex);
    return std::any_of(gLog.begin(), gLog.end(), [&](const LogLine& l) {
        return l.priority == priority && l.message.find(text) != std::string::npos;
    });
}

std::string logText()
{
    std::lock_guard<std::mutex> lock(gLogMutex);
    std::string out;
    for (const LogLine& l : gLog)
        out += std::to_string(l.priority) + " " + l.message + "\n";
    return out;
}

TestRoot::TestRoot()
{
    // An empty TMPDIR counts as unset; otherwise the root would be made directly under "/".
    const char* tmp = getenv("TMPDIR");
    std::string pattern = std::string(tmp != nullptr && *tmp != '\0' ? tmp : "/tmp") + "/orva-root-XXXXXX";
    // mkdtemp replaces the six X in place, so pattern holds the real directory name afterwards.
    if (mkdtemp(&pattern[0]) == nullptr)
        throw std::runtime_error("mkdtemp failed");
    dir_ = pattern;
    std::filesystem::create_directories(dir_ + "/etc/dhcpd");
    std::filesystem::create_directories(dir_ + "/etc/orva");
    // The old value is copied because the setenv below may invalidate the pointer that getenv
    // returned.
    if (const char* previous = getenv("ORVA_ROOT")) {
        hadRoot_ = true;
        previousRoot_ = previous;
    }
    setenv("ORVA_ROOT", dir_.c_str(), 1);
    // Waits here while another process holds the lock exclusively; the destructor gives this hold
    // up as its last step.
    holdNamedLockShared();
}

TestRoot::~TestRoot()
{
    if (hadRoot_)
        setenv("ORVA_ROOT", previousRoot_.c_str(), 1);
    else
        unsetenv("ORVA_ROOT");
    // The error code overload keeps a failed removal from throwing out of the destructor.
    std::error_code ec;
    std::filesystem::remove_all(dir_, ec);
    releaseNamedLockShared();
}

std::string TestRoot::path(const std::string& appliancePath) const
{
    return dir_ + appliancePath;
}

void TestRoot::write(const std::string& appliancePath, const std::string& content) const
{
    const std::string real = path(appliancePath);
    std::filesystem::create_directories(std::filesystem::path(real).parent_path());
    std::ofstream out(real, std::ios::binary | std::ios::trunc);
    out << content;
    if (!out)
        throw std::runtime_error("cannot write " + real);
}

std::string TestRoot::read(const std::string& appliancePath) const
{
    return readFileText(path(appliancePath));
}

bool TestRoot::exists(const std::string& appliancePath) const
{
    struct stat st;
    return stat(path(appliancePath).c_str(), &st) == 0;
}

void TestRoot::remove(const std::string& appliancePath) const
{
    unlink(path(appliancePath).c_str());
}

std::vector<std::string> TestRoot::list(const std::string& applianceDir) const
{
    std::vector<std::string> names;
    std::error_code ec;
    // With ec, a missing directory gives an empty list instead of an exception.
    for (const auto& entry : std::filesystem::directory_iterator(path(applianceDir), ec))
        names.push_back(entry.path().filename().string());
    // Directory order is unspecified; sorting gives the tests a stable list to compare.
    std::sort(names.begin(), names.end());
    return names;
}

void TestRoot::setInterfaces(const std::vector<std::pair<std::string, int>>& interfaces) const
{
    std::string text;
    for (const auto& i : interfaces)
        text += i.first + " " + std::to_string(i.second) + "\n";
    write("/etc/orva/interfaces", text);
}

void TestRoot::installRecordingNetworkScript(int exitCode) const
{
    // Each run appends its arguments, joined by "$*", as one line. A run without arguments still
    // leaves an empty line, so it is counted too.
    write("/etc/rc.network", "#!/bin/sh\necho \"$*\" >> \"" + path("/etc/rc.network.runs") + "\"\nexit " +
                                 std::to_string(exitCode) + "\n");
    chmod(path("/etc/rc.network").c_str(), 0755);
}

int TestRoot::networkScriptRuns() const
{
    // Before the first run the file is missing and reads as empty text, which gives 0; two runs
    // leave two newlines and give 2.
    const std::string runs = read("/etc/rc.network.runs");
    return static_cast<int>(std::count(runs.begin(), runs.end(), '\n'));
}

ApiReply callApi(const std::string& api, int version, const std::string& method, const Json::Value& params)
{
    ApiReply reply;
    // The table ends at a row whose api is null. Name, version and method must all match, and only
    // the first such row is called; without one, reply keeps its defaults and reached stays false.
    for (const API_TABLE_ROW* row = GetAPITable(); row->api != nullptr; ++row) {
        if (api != row->api || version != row->version || method != row->method)
            continue;
        ORVA::APIRequest request(params);
        ORVA::APIResponse response;
        row->handler(&request, &response);
        reply.reached = true;
        reply.set = response.IsSet();
        reply.error = response.IsError();
        reply.code = response.GetErrorCode();
        reply.replies = response.ReplyCount();
        reply.body = response.GetBody();
        break;
    }
    return reply;
}

std::string readFileText(const std::string& realPath)
{
    std::ifstream in(realPath, std::ios::binary);
    std::ostringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

Json::Value parseJson(const std::string& text)
{
    Json::CharReaderBuilder builder;
    Json::Value value;
    std::string errors;
    std::istringstream in(text);
    // ADD_FAILURE marks the test as failed but does not leave the function, so the caller still
    // gets a value back.
    if (!Json::parseFromStream(builder, in, &value, &errors))
        ADD_FAILURE() << "bad JSON in test: " << errors << "\n" << text;
    return value;
}

} // namespace orva_test
