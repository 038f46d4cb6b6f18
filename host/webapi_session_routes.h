// The page's side of `webapi serve`: its files, sign-in and sign-out, the
// open sessions, and which requests a session cookie admits.
//
//   POST /session {"token": TOKEN}  -> {"success": true, "data": {"expiresIn": 43200, "secret": SECRET,
//                                       "id": ID, "token": "admin", "readOnly": false}}
//                                      and Set-Cookie: orva_session=COOKIE; HttpOnly; SameSite=Strict
//                                      (a browser whose cookie names a live session of the same token
//                                      joins it: the same cookie, secret and id)
//   GET /session                    -> the same data but the secret while the session lasts, else 401
//   DELETE /session                 -> the session ends; data null
//   GET /sessions                   -> {"sessionList": [{"id", "openedAt", "usedAt", "expiresIn",
//                                       "address", "userAgent", "token", "readOnly", "current"}]}
//   DELETE /sessions/ID             -> that session ends; data null (404 when there is none)
//
// A request that the cookie authenticates must carry its session's secret
// as "X-Orva-Request: SECRET" (403 otherwise): a form of another site cannot
// send a header, and a page of another origin, another port of this host
// included, cannot read the secret from this origin's sessionStorage. Sign-in
// needs the header too (any value), so that a script of another origin would
// need a CORS preflight that this server never grants.
#ifndef ORVA_HOST_WEBAPI_SESSION_ROUTES_H
#define ORVA_HOST_WEBAPI_SESSION_ROUTES_H

#include "webapi_http.h"

#include <httplib.h>

#include <string>

namespace webapi {

constexpr const char* kAntiForgeryHeader = "X-Orva-Request";
// A sign-in body holds a token of 64 characters; anything much longer is no
// sign-in, and is refused before it costs memory or a parse.
constexpr size_t kMaxSignInBytes = 512;

enum class Admission {
    Admitted,      // a page file, the sign-in, or a valid session
    Refused,       // res holds the refusal
    NoCredentials, // neither file nor session: the token decides
};

// Who the request being served on this thread is from, once admitted.
struct Caller {
    std::string tokenName; // "" before admission and for the page's files
    bool readOnly = false;
    bool hasSession = false;
    SessionView session; // when hasSession
};
Caller& currentCaller();

// Runs first: a Host this server does not answer to is refused with 421,
// a state-changing request of another origin with 403. False with res set.
bool admitOrigin(const ServeContext& context, const httplib::Request& req, httplib::Response& res);

// get, list, check and the other queries: the methods a read-only token
// may call (webapi_session_routes.cpp has the list).
bool isReadMethod(const std::string& method);
// 403 with code 108 and a "desc": the caller's token may not do this.
void refuseWrite(httplib::Response& res, const std::string& desc);

// For the check that runs before the body is read, when the request has no
// valid token.
Admission admitWithoutToken(ServeContext& context, const httplib::Request& req, httplib::Response& res);

// The page's files, the /session and /sessions routes and the headers of
// every reply.
void installPageRoutes(httplib::Server& server, ServeContext& context);

} // namespace webapi

#endif
