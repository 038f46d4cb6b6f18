// webapi serve: the same calls as `webapi call`, over HTTP. Every request
// must carry the token; handler calls run one at a time, as the appliance's
// framework runs them.
#include "webapi_args.h"
#include "webapi_commands.h"
#include "webapi_dispatch.h"
#include "webapi_log.h"
#include "webapi_module.h"
#include "webapi_signals.h"
#include "webapi_token.h"

#include <httplib.h>

#include <atomic>
#include <chrono>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <mutex>
#include <sys/socket.h>
#include <thread>

namespace webapi {

namespace {

constexpr size_t kMaxBodyBytes = 64 * 1024;
constexpr time_t kIoTimeoutSeconds = 5;
// Texts of a request that go into log lines are cut to this length.
constexpr size_t kLogTextBytes = 128;

using Clock = std::chrono::steady_clock;

// What the access-log line tells of the request being served on this thread;
// httplib serves each request from reading to logging on one thread.
struct RequestTrace {
    bool started = false;
    Clock::time_point start;
    std::string api = "-";
    std::string version = "-";
    std::string method = "-";
};

thread_local RequestTrace tTrace;

struct ServeContext {
    const API_TABLE_ROW* table = nullptr;
    std::string token;
    std::mutex handlerMutex;
};

void sendReply(httplib::Response& res, int status, const std::string& replyText)
{
    res.status = status;
    res.set_content(replyText + "\n", "application/json");
}

int httpStatusOf(const DispatchOutcome& outcome)
{
    switch (outcome.frameworkCode) {
    case 0: return 200;
    case kNoSuchMethod: return 404;
    case kParamsNotObject:
    case kMalformedRequest: return 400;
    case kUnauthorized: return 401;
    case kRequestTooLarge: return 413;
    default: return 500;
    }
}

FrameworkCode frameworkCodeOfStatus(int status)
{
    switch (status) {
    case 401: return kUnauthorized;
    case 404:
    case 405: return kNoSuchMethod;
    case 413: return kRequestTooLarge;
    default: return status >= 500 ? kHandlerFailed : kMalformedRequest;
    }
}

void sendOutcome(httplib::Response& res, const DispatchOutcome& outcome)
{
    if (!outcome.message.empty())
        logLine("webapi serve: " + printable(outcome.message, 4 * kLogTextBytes));
    sendReply(res, httpStatusOf(outcome), outcome.replyText);
}

// The request members of a POST /webapi body; a refusal when they are not
// all there with their types.
bool parseRequestBody(const std::string& text, ApiRequest& request, DispatchOutcome& refusal)
{
    Json::Value body;
    std::string error;
    if (!parseJson(text, body, error)) {
        refusal = frameworkRefusal(kMalformedRequest, "the body is not JSON: " + error);
        return false;
    }
    if (!body.isObject()) {
        refusal = frameworkRefusal(kMalformedRequest, "the body is not a JSON object");
        return false;
    }
    const auto member = [&body](const char* key) { return body.find(key, key + strlen(key)); };
    const Json::Value* api = member("api");
    const Json::Value* version = member("version");
    const Json::Value* method = member("method");
    const Json::Value* params = member("params");
    if (api == nullptr || !api->isString() || method == nullptr || !method->isString() || version == nullptr ||
        !version->isInt()) {
        refusal = frameworkRefusal(kMalformedRequest,
                                   "the body needs \"api\" and \"method\" strings and an integer \"version\"");
        return false;
    }
    request.api = api->asString();
    request.version = version->asInt();
    request.method = method->asString();
    tTrace.api = printable(request.api, kLogTextBytes);
    tTrace.version = std::to_string(request.version);
    tTrace.method = printable(request.method, kLogTextBytes);
    if (params != nullptr && !params->isObject()) {
        refusal = frameworkRefusal(kParamsNotObject, "\"params\" is not a JSON object");
        return false;
    }
    request.params = params != nullptr ? *params : Json::Value(Json::objectValue);
    return true;
}

void handleWebapi(ServeContext& context, const httplib::Request& req, httplib::Response& res)
{
    ApiRequest request;
    DispatchOutcome refusal;
    if (!parseRequestBody(req.body, request, refusal)) {
        sendOutcome(res, refusal);
        return;
    }
    DispatchOutcome outcome;
    {
        std::lock_guard<std::mutex> lock(context.handlerMutex);
        outcome = dispatch(context.table, request);
    }
    sendOutcome(res, outcome);
}

// Runs before the body is read: a request without the token costs no more
// than its headers and reaches nothing.
httplib::Server::HandlerResponse checkToken(const ServeContext& context, const httplib::Request& req,
                                            httplib::Response& res)
{
    tTrace = RequestTrace();
    tTrace.started = true;
    tTrace.start = Clock::now();
    if (isAuthorized(req.get_header_value("Authorization"), context.token))
        return httplib::Server::HandlerResponse::Unhandled;
    res.set_header("WWW-Authenticate", "Bearer");
    sendReply(res, 401, frameworkErrorReply(kUnauthorized));
    return httplib::Server::HandlerResponse::Handled;
}

// Replies that httplib makes itself (no route, body too large, a request it
// cannot parse) get the framework's reply JSON too.
httplib::Server::HandlerResponse fillErrorReply(const httplib::Request&, httplib::Response& res)
{
    if (!res.body.empty())
        return httplib::Server::HandlerResponse::Unhandled;
    sendReply(res, res.status, frameworkErrorReply(frameworkCodeOfStatus(res.status)));
    return httplib::Server::HandlerResponse::Handled;
}

// Method, path, API, version, API method, status and time; never a header
// or the body, which may carry the token and the administrator's settings.
void logAccess(const httplib::Request& req, const httplib::Response& res)
{
    std::string time = "-";
    if (tTrace.started) {
        const auto micros =
            std::chrono::duration_cast<std::chrono::microseconds>(Clock::now() - tTrace.start).count();
        char buf[32];
        snprintf(buf, sizeof(buf), "%.3fms", static_cast<double>(micros) / 1000.0);
        time = buf;
    }
    logLine("access " + printable(req.method, 16) + " " + printable(req.path, kLogTextBytes) +
            " api=" + tTrace.api + " version=" + tTrace.version + " method=" + tTrace.method +
            " status=" + std::to_string(res.status) + " time=" + time);
    tTrace = RequestTrace();
}

// The listening socket must not leak into the programs the module starts
// (a dnsmasq holding it would keep the port); no SO_REUSEPORT, so that a
// second server on the same port fails instead of sharing it.
void listeningSocketOptions(socket_t sock)
{
    const int yes = 1;
    setsockopt(sock, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof(yes));
    fcntl(sock, F_SETFD, FD_CLOEXEC);
}

bool isLoopback(const std::string& address)
{
    return address == "localhost" || address == "::1" || address.compare(0, 4, "127.") == 0;
}

// The server changes the appliance's files: it runs only on a root of its
// own, never on the machine's real /etc.
bool checkRoot(std::string& error)
{
    const char* root = getenv("ORVA_ROOT");
    if (root == nullptr || *root == '\0') {
        error = "ORVA_ROOT is not set; webapi serve runs only on a root directory of its own";
        return false;
    }
    char real[PATH_MAX];
    if (realpath(root, real) == nullptr) {
        error = std::string("the root ") + root + " does not exist";
        return false;
    }
    if (std::string(real) == "/") {
        error = "ORVA_ROOT is /; webapi serve runs only on a root directory of its own";
        return false;
    }
    return true;
}

int refuseToStart(const std::string& error)
{
    logLine("webapi serve: " + error);
    return kExitRefused;
}

} // namespace

int runServe(const std::vector<std::string>& args)
{
    ServeArgs serveArgs;
    std::string error;
    if (!parseServeArgs(args, serveArgs, error)) {
        fputs(kServeUsage, stderr);
        return refuseToStart(error);
    }
    if (serveArgs.help) {
        fputs(kServeUsage, stdout);
        return kExitSuccess;
    }
    if (!checkRoot(error))
        return refuseToStart(error);

    installSyslogEcho();
    ServeContext context;
    LoadedModule module;
    const std::string path = serveArgs.modulePath.empty() ? defaultModulePath() : serveArgs.modulePath;
    if (!loadModule(path, module, error))
        return refuseToStart(error);
    context.table = module.table;
    std::string tokenFile;
    if (!loadOrCreateToken(context.token, tokenFile, error))
        return refuseToStart(error);
    if (!installStopSignals(error))
        return refuseToStart(error);

    httplib::Server server;
    server.set_socket_options(listeningSocketOptions);
    server.set_payload_max_length(kMaxBodyBytes);
    server.set_read_timeout(kIoTimeoutSeconds, 0);
    server.set_write_timeout(kIoTimeoutSeconds, 0);
    server.set_pre_routing_handler(
        [&context](const httplib::Request& req, httplib::Response& res) { return checkToken(context, req, res); });
    server.Post("/webapi", [&context](const httplib::Request& req, httplib::Response& res) {
        handleWebapi(context, req, res);
    });
    server.set_error_handler(httplib::Server::HandlerWithResponse(fillErrorReply));
    server.set_exception_handler([](const httplib::Request&, httplib::Response& res, std::exception_ptr) {
        sendReply(res, 500, frameworkErrorReply(kHandlerFailed));
    });
    server.set_logger(logAccess);

    int port = serveArgs.port;
    if (port == 0)
        port = server.bind_to_any_port(serveArgs.listen);
    else if (!server.bind_to_port(serveArgs.listen, port))
        port = -1;
    if (port < 0)
        return refuseToStart("cannot listen on " + serveArgs.listen + ":" + std::to_string(serveArgs.port));
    if (!isLoopback(serveArgs.listen))
        logLine("webapi serve: warning: " + serveArgs.listen +
                " is not a loopback address; the token travels unencrypted");
    logLine("webapi serve: token in " + tokenFile);
    const bool ipv6 = serveArgs.listen.find(':') != std::string::npos;
    printf("listening on %s%s%s:%d\n", ipv6 ? "[" : "", serveArgs.listen.c_str(), ipv6 ? "]" : "", port);
    fflush(stdout);

    std::atomic<bool> listenDone{false};
    // httplib's stop() does nothing before listen_after_bind has started,
    // so a signal that comes that early waits for it.
    std::thread waiter = startStopWaiter([&server, &listenDone] {
        while (!listenDone.load()) {
            if (server.is_running()) {
                server.stop();
                return;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
    });
    const bool listened = server.listen_after_bind();
    listenDone.store(true);
    wakeStopWaiter();
    waiter.join();
    if (stopSignalReceived()) {
        logLine("webapi serve: stopped");
        return kExitSuccess;
    }
    return refuseToStart(listened ? "the server stopped" : "the server failed");
}

} // namespace webapi
