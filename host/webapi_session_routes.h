// The page's side of `webapi serve`: its files, sign-in and sign-out, and
// which requests a session cookie admits.
//
//   POST /session {"token": TOKEN}  -> {"success": true, "data": {"expiresIn": 43200}}
//                                      and Set-Cookie: orva_session=ID; HttpOnly; SameSite=Strict
//   GET /session                    -> the same data while the session lasts, else 401
//   DELETE /session                 -> the session ends; data null
//
// A request that the cookie authenticates and that changes anything (every
// method but GET and HEAD) must carry "X-Orva-Request: 1": a form of another
// site cannot send a header of its own, and a script of another origin
// would need a CORS preflight that this server never grants.
#ifndef ORVA_HOST_WEBAPI_SESSION_ROUTES_H
#define ORVA_HOST_WEBAPI_SESSION_ROUTES_H

#include "webapi_http.h"

#include <httplib.h>

namespace webapi {

constexpr const char* kSessionCookie = "orva_session";
constexpr const char* kAntiForgeryHeader = "X-Orva-Request";

enum class Admission {
    Admitted,      // a page file, the sign-in, or a valid session
    Refused,       // res holds the refusal
    NoCredentials, // neither file nor session: the token decides
};

// For the check that runs before the body is read, when the request has no
// valid token.
Admission admitWithoutToken(ServeContext& context, const httplib::Request& req, httplib::Response& res);

// The page's files, the /session routes and the headers of every reply.
void installPageRoutes(httplib::Server& server, ServeContext& context);

} // namespace webapi

#endif
