#include "webapi_session_routes.h"

#include "webapi_http_body.h"
#include "webapi_http_head.h"
#include "webapi_log.h"
#include "webapi_reply.h"
#include "webapi_token.h"

#include <cstring>

namespace webapi {

namespace {

// How much of a user agent a session keeps, for the session list.
constexpr size_t kUserAgentBytes = 200;

thread_local Caller tCaller;

void sendJson(httplib::Response& res, int status, const std::string& replyText)
{
    res.status = status;
    res.set_content(replyText + "\n", "application/json");
}

// {"success": true, "data": DATA}
std::string successText(const Json::Value& data)
{
    ReplyWriter writer;
    writeSuccessReply(data, writer);
    return writer.take();
}

void sendRefusal(httplib::Response& res, int status, FrameworkCode code, const std::string& desc)
{
    Json::Value body(Json::objectValue);
    body["desc"] = desc;
    sendJson(res, status, errorReply(code, body));
}

bool changesState(const httplib::Request& req)
{
    return req.method != "GET" && req.method != "HEAD";
}

// Over HTTPS the cookie's name carries the __Host- prefix: the browser then
// takes it only from this origin over HTTPS, with no Domain, for all of
// Path=/, so that no other page of the host can set one in its place.
std::string cookieName(const ServeContext& context)
{
    return context.https ? "__Host-orva_session" : "orva_session";
}

// The value of the session cookie; "" when the request has none.
std::string sessionCookieOf(const ServeContext& context, const httplib::Request& req)
{
    return cookieValue(req.get_header_value("Cookie"), cookieName(context).c_str());
}

std::string cookieHeader(const ServeContext& context, const std::string& value, long maxAge)
{
    return cookieName(context) + "=" + value + "; Path=/; Max-Age=" + std::to_string(maxAge) +
           "; HttpOnly; SameSite=Strict" + (context.https ? "; Secure" : "");
}

// Printable ASCII only: the text goes into JSON and onto the page.
std::string plainText(const std::string& text, size_t maxBytes)
{
    std::string out;
    for (const char c : text.substr(0, maxBytes))
        out += c >= 0x20 && c < 0x7f ? c : '?';
    return out;
}

Json::Value callerData(const Caller& caller)
{
    Json::Value data(Json::objectValue);
    data["token"] = caller.tokenName;
    data["readOnly"] = caller.readOnly;
    if (caller.hasSession) {
        data["id"] = caller.session.id;
        data["expiresIn"] = static_cast<Json::Int64>(caller.session.expiresIn);
    }
    return data;
}

Json::Value sessionData(const SessionView& view)
{
    Json::Value data(Json::objectValue);
    data["id"] = view.id;
    data["openedAt"] = static_cast<Json::Int64>(view.openedAt);
    data["usedAt"] = static_cast<Json::Int64>(view.usedAt);
    data["expiresIn"] = static_cast<Json::Int64>(view.expiresIn);
    data["address"] = view.origin.address;
    data["userAgent"] = view.origin.userAgent;
    data["token"] = view.origin.tokenName;
    data["readOnly"] = view.origin.readOnly;
    data["current"] = view.current;
    return data;
}

void refuseForgery(httplib::Response& res)
{
    sendRefusal(res, 403, kUnauthorized,
                std::string("a request of the page must carry its session's secret in the ") + kAntiForgeryHeader +
                    " header (the page keeps it from its sign-in; sign in again)");
}

// POST /session: the token in the body buys a session cookie and its
// secret. It needs the anti-forgery header too, so that no other site can
// sign a browser in. The body is a token, read only up to a small limit.
void signIn(ServeContext& context, const httplib::Request& req, httplib::Response& res,
            const httplib::ContentReader& reader)
{
    if (req.get_header_value(kAntiForgeryHeader).empty()) {
        sendRefusal(res, 403, kUnauthorized,
                    std::string("a sign-in must carry the ") + kAntiForgeryHeader + " header");
        return;
    }
    std::string text;
    BodyRefusal refusal;
    if (!readBody(req, reader, text, refusal, kMaxSignInBytes)) {
        // Past the limit the rest of the body is not read: the connection ends.
        if (refusal.status == 413)
            res.set_header("Connection", "close");
        sendRefusal(res, refusal.status, refusal.code, refusal.desc);
        return;
    }
    Json::Value body;
    std::string error;
    const Json::Value* token = nullptr;
    const std::string key = "token";
    if (parseJson(text, body, error) && body.isObject())
        token = body.find(key.data(), key.data() + key.size());
    if (token == nullptr || !token->isString()) {
        sendJson(res, 400, frameworkErrorReply(kMalformedRequest));
        return;
    }
    TokenEntry entry;
    if (!context.tokens.find(token->asString(), entry)) {
        sendJson(res, 401, frameworkErrorReply(kUnauthorized));
        return;
    }
    SessionOrigin origin;
    origin.address = req.remote_addr;
    origin.userAgent = plainText(req.get_header_value("User-Agent"), kUserAgentBytes);
    origin.tokenName = entry.name;
    origin.readOnly = entry.readOnly;
    origin.tokenDigest = entry.digest;
    NewSession session;
    if (!context.sessions.join(sessionCookieOf(context, req), origin, session) &&
        !context.sessions.create(origin, session, error)) {
        logLine("webapi serve: " + error);
        sendJson(res, 500, frameworkErrorReply(kHandlerFailed));
        return;
    }
    Caller& caller = currentCaller();
    caller.tokenName = origin.tokenName;
    caller.readOnly = origin.readOnly;
    caller.hasSession = true;
    caller.session.id = session.id;
    caller.session.expiresIn = session.expiresIn;
    Json::Value data = callerData(caller);
    data["secret"] = session.secret;
    res.set_header("Set-Cookie", cookieHeader(context, session.cookie, session.expiresIn));
    sendJson(res, 200, successText(data));
}

void signOut(ServeContext& context, const httplib::Request& req, httplib::Response& res)
{
    context.sessions.revoke(sessionCookieOf(context, req));
    res.set_header("Set-Cookie", cookieHeader(context, "", 0));
    sendJson(res, 200, successText(Json::Value()));
}

void listSessions(ServeContext& context, const httplib::Request& req, httplib::Response& res)
{
    Json::Value list(Json::arrayValue);
    for (const SessionView& view : context.sessions.list(sessionCookieOf(context, req)))
        list.append(sessionData(view));
    Json::Value data(Json::objectValue);
    data["sessionList"] = std::move(list);
    sendJson(res, 200, successText(data));
}

void endSession(ServeContext& context, const httplib::Request& req, httplib::Response& res)
{
    const std::string id = req.matches[1];
    const Caller& caller = currentCaller();
    const bool own = caller.hasSession && caller.session.id == id;
    if (caller.readOnly && !own) {
        refuseWrite(res, "the token " + caller.tokenName + " is read-only: it may end its own session only");
        return;
    }
    if (!context.sessions.revokeById(id)) {
        sendRefusal(res, 404, kNoSuchMethod, "no open session has the id " + id);
        return;
    }
    if (own)
        res.set_header("Set-Cookie", cookieHeader(context, "", 0));
    sendJson(res, 200, successText(Json::Value()));
}

} // namespace

Caller& currentCaller()
{
    return tCaller;
}

// The methods of the table that only read: get, list and check (a dry run),
// and the queries of the IPv6 settings and the lease history. Any other
// method, a new one included, is taken as a change until it is named here.
bool isReadMethod(const std::string& method)
{
    static const char* const kReadMethods[] = {"get", "list", "check", "describe", "lastseen", "offline"};
    for (const char* read : kReadMethods)
        if (method == read)
            return true;
    return false;
}

void refuseWrite(httplib::Response& res, const std::string& desc)
{
    sendRefusal(res, 403, kNotPermitted, desc);
}

bool admitOrigin(const ServeContext& context, const httplib::Request& req, httplib::Response& res)
{
    if (!context.names.allows(req.get_header_value("Host"))) {
        sendRefusal(res, 421, kMalformedRequest,
                    "this server answers to " + context.names.describe() + ", not to the Host \"" +
                        printable(req.get_header_value("Host"), 128) + "\"");
        return false;
    }
    std::string why;
    if (changesState(req) && !fromOwnOrigin(req, context.https, why)) {
        sendRefusal(res, 403, kUnauthorized, why);
        return false;
    }
    return true;
}

Admission admitWithoutToken(ServeContext& context, const httplib::Request& req, httplib::Response& res)
{
    if (!changesState(req) && context.files.find(req.path) != nullptr)
        return Admission::Admitted;
    if (req.method == "POST" && req.path == "/session")
        return Admission::Admitted;
    SessionView view;
    switch (context.sessions.check(sessionCookieOf(context, req), req.get_header_value(kAntiForgeryHeader), &view)) {
    case SessionCheck::Unknown:
        return Admission::NoCredentials;
    case SessionCheck::WrongSecret:
        refuseForgery(res);
        return Admission::Refused;
    case SessionCheck::Valid:
        break;
    }
    // A revoked token takes its sessions with it (a new token of the same
    // name is another token).
    if (!context.tokens.isCurrent(view.origin.tokenName, view.origin.tokenDigest)) {
        context.sessions.revokeById(view.id);
        return Admission::NoCredentials;
    }
    Caller& caller = currentCaller();
    caller.tokenName = view.origin.tokenName;
    caller.readOnly = view.origin.readOnly;
    caller.hasSession = true;
    caller.session = std::move(view);
    return Admission::Admitted;
}

void installPageRoutes(httplib::Server& server, ServeContext& context)
{
    server.set_default_headers(securityHeaders(context.https));
    server.set_post_routing_handler([](const httplib::Request&, httplib::Response& res) { addNoStore(res); });
    server.Post("/session", [&context](const httplib::Request& req, httplib::Response& res,
                                       const httplib::ContentReader& reader) { signIn(context, req, res, reader); });
    server.Get("/session", [](const httplib::Request&, httplib::Response& res) {
        sendJson(res, 200, successText(callerData(currentCaller())));
    });
    server.Delete("/session",
                  [&context](const httplib::Request& req, httplib::Response& res) { signOut(context, req, res); });
    server.Get("/sessions",
               [&context](const httplib::Request& req, httplib::Response& res) { listSessions(context, req, res); });
    server.Delete(R"(/sessions/([0-9a-f]{32}))",
                  [&context](const httplib::Request& req, httplib::Response& res) { endSession(context, req, res); });
    context.files.installRoutes(server);
}

} // namespace webapi
