// Where a request to `webapi serve` may come from. The Host header must name
// this server, so that a page whose name was made to point here (DNS
// rebinding) reaches nothing, not even the unauthenticated routes; and a
// request that changes anything must come from the page's own origin, so that
// a page on another site or another port of this host cannot sign in or act.
#ifndef ORVA_HOST_WEBAPI_SESSION_ORIGIN_H
#define ORVA_HOST_WEBAPI_SESSION_ORIGIN_H

#include <httplib.h>

#include <string>
#include <vector>

namespace webapi {

// The names a Host header may give: the listen address, "localhost" when
// that is loopback, and the names of the command line (--server-name).
// On a wildcard address (0.0.0.0, ::) any address literal is taken: only a
// name can be made to point here, an address is where the client connected.
class ServerNames {
public:
    void set(const std::string& listen, const std::vector<std::string>& names);
    // hostHeader is the header's value, with or without a port.
    bool allows(const std::string& hostHeader) const;
    // What allows takes, for the refusal's "desc".
    std::string describe() const;

private:
    std::string listenText_;
    std::string listen_; // the address's bytes (webapi_session_origin.cpp); "" for a name
    bool wildcard_ = false;
    std::vector<std::string> names_; // lowercase, without a final dot
};

// True when a request that changes state may go on: its Sec-Fetch-Site, if
// any, is same-origin (or none), and its Origin, if any, is this server as
// the Host header names it. Otherwise false with the reason in why. A
// request with neither header is no browser's and goes on (a script with
// the token).
bool fromOwnOrigin(const httplib::Request& req, bool https, std::string& why);

} // namespace webapi

#endif
