/*
 * Answers the page's session requests and decides which requests get through without the token.
 * admitWithoutToken is the gate: page files and the sign-in pass, other requests need a live
 * session, and those that change something also need the anti-forgery header. Sign-in trades the
 * token for a session id in a cookie, which the gate looks up in the session store on later
 * requests. The routes hold the ServeContext by reference, so it must outlive the server.
 */
#include "webapi_session_routes.h"

#include "webapi_log.h"
#include "webapi_reply.h"
#include "webapi_token.h"

#include <cstring>

namespace webapi {

namespace {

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

bool changesState(const httplib::Request& req)
{
    return req.method != "GET" && req.method != "HEAD";
}

// The value of the session cookie; "" when the request has none.
std::string sessionIdOf(const httplib::Request& req)
{
    // With "a=1; orva_session=abc", the first pass ends at the ';' at 3, the separators are
    // skipped to 5, and the 13 characters of the name match there, so the value is taken from 18
    // to the end. Matching only at the start of a pair keeps a cookie such as "xorva_session" from
    // being mistaken for ours.
    const std::string cookies = req.get_header_value("Cookie");
    const std::string name = std::string(kSessionCookie) + "=";
    size_t pos = 0;
    while (pos < cookies.size()) {
        while (pos < cookies.size() && (cookies[pos] == ' ' || cookies[pos] == ';'))
            ++pos;
        size_t end = cookies.find(';', pos);
        if (end == std::string::npos)
            end = cookies.size();
        if (cookies.compare(pos, name.size(), name) == 0)
            return cookies.substr(pos + name.size(), end - pos - name.size());
        pos = end;
    }
    return "";
}

// A maxAge of 0 makes the browser drop the cookie. Secure is left out without HTTPS, since a
// browser does not send a Secure cookie over plain HTTP.
std::string cookieHeader(const ServeContext& context, const std::string& value, long maxAge)
{
    return std::string(kSessionCookie) + "=" + value + "; Path=/; Max-Age=" + std::to_string(maxAge) +
           "; HttpOnly; SameSite=Strict" + (context.https ? "; Secure" : "");
}

Json::Value sessionData(const ServeContext& context)
{
    Json::Value data(Json::objectValue);
    // The full configured lifetime in seconds, not what is left of the session.
    data["expiresIn"] = static_cast<Json::Int64>(context.sessions.lifetime().count());
    return data;
}

bool hasAntiForgeryHeader(const httplib::Request& req)
{
    return req.get_header_value(kAntiForgeryHeader) == "1";
}

void refuseForgery(httplib::Response& res)
{
    Json::Value body(Json::objectValue);
    body["desc"] = std::string("a request of the page must carry the ") + kAntiForgeryHeader + " header";
    sendJson(res, 403, errorReply(kUnauthorized, body));
}

// POST /session: the token in the body buys a session cookie. It needs the
// anti-forgery header too, so that no other site can sign a browser in.
void signIn(ServeContext& context, const httplib::Request& req, httplib::Response& res)
{
    if (!hasAntiForgeryHeader(req)) {
        refuseForgery(res);
        return;
    }
    Json::Value body;
    std::string error;
    // Points into body, so body must outlive it. It stays null when the body is not a JSON object
    // or lacks the key, which is answered with 400; a string that is the wrong token gets 401.
    const Json::Value* token = nullptr;
    const std::string key = "token";
    if (parseJson(req.body, body, error) && body.isObject())
        token = body.find(key.data(), key.data() + key.size());
    if (token == nullptr || !token->isString()) {
        sendJson(res, 400, frameworkErrorReply(kMalformedRequest));
        return;
    }
    if (!isAuthorized("Bearer " + token->asString(), context.token)) {
        sendJson(res, 401, frameworkErrorReply(kUnauthorized));
        return;
    }
    std::string id;
    if (!context.sessions.create(id, error)) {
        logLine("webapi serve: " + error);
        sendJson(res, 500, frameworkErrorReply(kHandlerFailed));
        return;
    }
    res.set_header("Set-Cookie", cookieHeader(context, id, context.sessions.lifetime().count()));
    sendJson(res, 200, successText(sessionData(context)));
}

void signOut(ServeContext& context, const httplib::Request& req, httplib::Response& res)
{
    // A request without the cookie revokes the empty id, which matches no session, and the reply
    // still clears the cookie.
    context.sessions.revoke(sessionIdOf(req));
    res.set_header("Set-Cookie", cookieHeader(context, "", 0));
    sendJson(res, 200, successText(Json::Value()));
}

} // namespace

Admission admitWithoutToken(ServeContext& context, const httplib::Request& req, httplib::Response& res)
{
    // Files come before the session check, because the page has to load before anybody can sign
    // in. Only reads pass here: a POST to a file's path goes on to the checks below.
    if (!changesState(req) && context.files.find(req.path) != nullptr)
        return Admission::Admitted;
    if (req.method == "POST" && req.path == "/session")
        return Admission::Admitted;
    if (!context.sessions.isValid(sessionIdOf(req)))
        return Admission::NoCredentials;
    // Asked only once the cookie has proved valid. Without a session the answer is NoCredentials,
    // so a client that uses the token is not refused for lacking this header.
    if (changesState(req) && !hasAntiForgeryHeader(req)) {
        refuseForgery(res);
        return Admission::Refused;
    }
    return Admission::Admitted;
}

void installPageRoutes(httplib::Server& server, ServeContext& context)
{
    server.set_default_headers(securityHeaders(context.https));
    // Runs after the route's handler, so a Cache-Control that a file route has set is already
    // there and is kept.
    server.set_post_routing_handler([](const httplib::Request&, httplib::Response& res) { addNoStore(res); });
    server.Post("/session",
                [&context](const httplib::Request& req, httplib::Response& res) { signIn(context, req, res); });
    server.Get("/session", [&context](const httplib::Request&, httplib::Response& res) {
        sendJson(res, 200, successText(sessionData(context)));
    });
    server.Delete("/session",
                  [&context](const httplib::Request& req, httplib::Response& res) { signOut(context, req, res); });
    context.files.installRoutes(server);
}

} // namespace webapi
