#include "webapi_http.h"

#include "webapi_dispatch.h"
#include "webapi_http_body.h"
#include "webapi_http_ranges.h"
#include "webapi_log.h"
#include "webapi_metrics.h"
#include "webapi_openapi.h"
#include "webapi_session_routes.h"
#include "orva_webapi_caller.h"
#include "webapi_token.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <malloc.h>
#include <memory>

namespace webapi {

namespace {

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

// Takes the text over: set_content would copy it.
void setJsonBody(httplib::Response& res, int status, std::string text)
{
    res.status = status;
    res.body = std::move(text);
    res.headers.erase("Content-Type");
    res.set_header("Content-Type", "application/json");
}

void sendReply(httplib::Response& res, int status, const std::string& replyText)
{
    setJsonBody(res, status, replyText + "\n");
}

int httpStatusOf(const DispatchOutcome& outcome)
{
    switch (outcome.frameworkCode) {
    case 0:
        return 200;
    case kNoSuchMethod:
        return 404;
    case kParamsNotObject:
    case kMalformedRequest:
        return 400;
    case kUnauthorized:
        return 401;
    case kRequestTooLarge:
        return 413;
    default:
        return 500;
    }
}

FrameworkCode frameworkCodeOfStatus(int status)
{
    switch (status) {
    case 401:
        return kUnauthorized;
    case 404:
    case 405:
        return kNoSuchMethod;
    case 413:
        return kRequestTooLarge;
    default:
        return status >= 500 ? kHandlerFailed : kMalformedRequest;
    }
}

// A refused body: the framework's code, and a "desc" that tells why. After
// a body too large or too slow the connection ends, and the reply says so.
void sendRefusal(httplib::Response& res, const BodyRefusal& refusal)
{
    logLine("webapi serve: " + refusal.desc);
    if (refusal.endsConnection)
        res.set_header("Connection", "close");
    Json::Value body(Json::objectValue);
    body["desc"] = refusal.desc;
    sendReply(res, refusal.status, errorReply(refusal.code, body));
}

// The handler's reply, sent in pieces from its text as written once.
// httplib compresses a body that it holds when the client accepts it, with
// brotli at its top quality: 16 ms for a reply of 250 leases, seconds for
// 100,000, many times the call itself. A reply from a provider goes out
// as it is. What the provider holds (the text, and the response when it is
// kept) goes when httplib drops the provider, after the reply was sent.
void sendHandlerReply(httplib::Response& res, int status, std::string text,
                      std::shared_ptr<const ORVA::APIResponse> keptResponse)
{
    const auto reply = std::make_shared<const std::string>(std::move(text));
    res.status = status;
    res.set_content_provider(reply->size(), "application/json",
                             [reply, kept = std::move(keptResponse)](size_t offset, size_t length,
                                                                     httplib::DataSink& sink) {
                                 return sink.write(reply->data() + offset,
                                                   std::min(length, ReplyWriter::kPieceBytes));
                             });
}

// Replies up to this size keep their tree until they have been sent: freeing
// the tree of 250 leases is a tenth of the request's time in the server, and
// done after the send it overlaps the client reading the reply. A larger
// tree goes before its text is sent, so that a slow client holds only the
// text (a tree is about ten times its text).
constexpr size_t kTreeKeptUntilSentBytes = 256 * 1024;

// The reply text is written once, from the handler's tree.
void sendOutcome(httplib::Response& res, DispatchOutcome& outcome)
{
    if (!outcome.message.empty())
        logLine("webapi serve: " + printable(outcome.message, 4 * kLogTextBytes));
    ReplyWriter out;
    writeReply(outcome, out);
    std::string text = out.take();
    // A refusal (a few bytes, 4xx) keeps a body: the error handler, which
    // fills in httplib's own refusals, leaves a reply with a body alone.
    if (outcome.response == nullptr) {
        setJsonBody(res, httpStatusOf(outcome), std::move(text));
        return;
    }
    std::shared_ptr<const ORVA::APIResponse> kept;
    if (text.size() <= kTreeKeptUntilSentBytes)
        kept = std::move(outcome.response);
    outcome.response.reset();
    // A large tree leaves the heap holed with free pages that the next
    // small replies do not fill: they go back to the system now.
    if (!kept)
        malloc_trim(0);
    sendHandlerReply(res, httpStatusOf(outcome), std::move(text), std::move(kept));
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

void handleWebapi(ServeContext& context, const httplib::Request& req, httplib::Response& res,
                  const httplib::ContentReader& reader)
{
    std::string text;
    BodyRefusal bodyRefusal;
    if (!readBody(req, reader, text, bodyRefusal)) {
        sendRefusal(res, bodyRefusal);
        return;
    }
    ApiRequest request;
    DispatchOutcome refusal;
    if (!parseRequestBody(text, request, refusal)) {
        sendOutcome(res, refusal);
        return;
    }
    const Caller& caller = currentCaller();
    if (caller.readOnly && !isReadMethod(request.method)) {
        refuseWrite(res, "the token " + caller.tokenName +
                             " is read-only: it may call get, list, check and the other queries, not " +
                             printable(request.method, kLogTextBytes));
        return;
    }
    DispatchOutcome outcome;
    bool called = false;
    {
        std::lock_guard<std::mutex> lock(context.handlerMutex);
        const LentDescriptors descriptors(context.descriptors);
        called = descriptors.lent();
        if (called)
            outcome = dispatch(context.table, request);
    }
    if (!called) {
        sendRefusal(res, {503, kServerBusy, "the server is short of file descriptors; the call was not made", false});
        return;
    }
    sendOutcome(res, outcome);
}

// The request goes on to its handler, on this thread: the framework tells
// the module who it comes from (ORVA::GetCallerName) before any handler
// runs, /webapi's and the metrics' alike.
httplib::Server::HandlerResponse admitted()
{
    ORVA::SetCallerName(currentCaller().tokenName);
    return httplib::Server::HandlerResponse::Unhandled;
}

// The body limit of a request: a sign-in is a token, every other body may
// be a whole configuration.
size_t bodyLimitOf(const httplib::Request& req)
{
    return req.path == "/session" ? kMaxSignInBytes : kMaxBodyBytes;
}

// Runs before the body is read: a request without the token costs no more
// than its headers and reaches nothing.
httplib::Server::HandlerResponse checkToken(ServeContext& context, const httplib::Request& req,
                                            httplib::Response& res)
{
    tTrace = RequestTrace();
    tTrace.started = true;
    tTrace.start = Clock::now();
    currentCaller() = Caller();
    BodyRefusal refusal;
    if (refusedAtHead(req, bodyLimitOf(req), refusal)) {
        sendRefusal(res, refusal);
        return httplib::Server::HandlerResponse::Handled;
    }
    if (!admitOrigin(context, req, res))
        return httplib::Server::HandlerResponse::Handled;
    std::string secret;
    TokenEntry token;
    if (bearerSecret(req.get_header_value("Authorization"), secret) && context.tokens.find(secret, token)) {
        currentCaller().tokenName = token.name;
        currentCaller().readOnly = token.readOnly;
        return admitted();
    }
    switch (admitWithoutToken(context, req, res)) {
    case Admission::Admitted:
        return admitted();
    case Admission::Refused:
        return httplib::Server::HandlerResponse::Handled;
    case Admission::NoCredentials:
        break;
    }
    res.set_header("WWW-Authenticate", "Bearer");
    sendReply(res, 401, frameworkErrorReply(kUnauthorized));
    return httplib::Server::HandlerResponse::Handled;
}

// Replies that httplib makes itself (no route, body too large, a request it
// cannot parse) get the framework's reply JSON too; one whose reads were
// stopped by the connection's limits says which, and ends the connection.
httplib::Server::HandlerResponse fillErrorReply(const httplib::Request& req, httplib::Response& res)
{
    dropRangesOfErrorReply(req);
    if (!res.body.empty())
        return httplib::Server::HandlerResponse::Unhandled;
    BodyRefusal refusal;
    if (stoppedReadRefusal(refusal)) {
        sendRefusal(res, refusal);
        return httplib::Server::HandlerResponse::Handled;
    }
    sendReply(res, res.status, frameworkErrorReply(frameworkCodeOfStatus(res.status)));
    return httplib::Server::HandlerResponse::Handled;
}

// Method, path, API, version, API method, status, time and the token's
// name; never a header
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
    const std::string& token = currentCaller().tokenName;
    logLine("access " + printable(req.method, 16) + " " + printable(req.path, kLogTextBytes) + " api=" + tTrace.api +
            " version=" + tTrace.version + " method=" + tTrace.method + " status=" + std::to_string(res.status) +
            " time=" + time + " token=" + (token.empty() ? "-" : token));
    tTrace = RequestTrace();
}

} // namespace

void installRoutes(httplib::Server& server, ServeContext& context)
{
    // Without it, a reply whose head and body go out as two writes waits
    // for the client's delayed acknowledgement (about 40 ms) on every
    // request of a kept-alive connection. Set on the listening socket, it
    // holds for every connection accepted from it.
    server.set_tcp_nodelay(true);
    // A client that waits for a 100 Continue learns at once that its body
    // is not taken (over the limit, compressed, a refused head).
    server.set_expect_100_continue_handler([](const httplib::Request& req, httplib::Response& res) {
        BodyRefusal refusal;
        if (!refusedAtHead(req, bodyLimitOf(req), refusal))
            return 100;
        sendRefusal(res, refusal);
        return res.status;
    });
    server.set_pre_routing_handler(
        [&context](const httplib::Request& req, httplib::Response& res) { return checkToken(context, req, res); });
    server.Post("/webapi",
                [&context](const httplib::Request& req, httplib::Response& res,
                           const httplib::ContentReader& reader) { handleWebapi(context, req, res, reader); });
    installPageRoutes(server, context);
    server.set_error_handler(httplib::Server::HandlerWithResponse(fillErrorReply));
    server.set_exception_handler([](const httplib::Request&, httplib::Response& res, const std::exception_ptr&) {
        sendReply(res, 500, frameworkErrorReply(kHandlerFailed));
    });
    server.set_logger(logAccess);
    // Behind the token check like every route.
    installMetricsRoute(server, context);
    installOpenApiRoute(server);
}

} // namespace webapi
