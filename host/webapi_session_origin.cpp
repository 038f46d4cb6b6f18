/*
 * Decides from a request's headers whether it names this server and comes from the server's own
 * page. ServerNames::set turns the listen address into bytes and the names into a sorted,
 * normalised list; allows takes the host out of a Host header and compares it with the bytes or
 * the list, depending on whether it is an address. fromOwnOrigin builds the expected origin out of
 * the Host header, so its answer means something only once allows has accepted that Host.
 */
#include "webapi_session_origin.h"

#include "webapi_log.h"

#include <arpa/inet.h>

#include <algorithm>
#include <cctype>

namespace webapi {

namespace {

// Header texts quoted in a refusal are cut to this length.
constexpr size_t kQuotedBytes = 128;

std::string lowercase(std::string text)
{
    // The lambda takes unsigned char because std::tolower is undefined for a negative char, which
    // a header byte above 0x7f can be.
    std::transform(text.begin(), text.end(), text.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return text;
}

// A name as compared: lowercase, without the final dot of a full name.
std::string normalName(const std::string& name)
{
    std::string out = lowercase(name);
    if (!out.empty() && out.back() == '.')
        out.pop_back();
    return out;
}

// Checks the shape only, one to five digits: hostOf drops the port afterwards.
bool isPort(const std::string& text)
{
    return !text.empty() && text.size() <= 5 &&
           std::all_of(text.begin(), text.end(), [](unsigned char c) { return std::isdigit(c) != 0; });
}

// The host of a Host header ("name", "name:port", "1.2.3.4:port",
// "[::1]:port"); false when it is none of these. bracketed tells "[...]".
bool hostOf(const std::string& header, std::string& host, bool& bracketed)
{
    std::string rest;
    bracketed = !header.empty() && header[0] == '[';
    if (bracketed) {
        const size_t close = header.find(']');
        if (close == std::string::npos)
            return false;
        // For "[::1]:8080" close is 4, so host becomes "::1" and rest ":8080".
        host = header.substr(1, close - 1);
        rest = header.substr(close + 1);
    } else {
        const size_t colon = header.find(':');
        if (colon != std::string::npos && header.find(':', colon + 1) != std::string::npos)
            return false; // an IPv6 address must be bracketed
        host = header.substr(0, colon);
        rest = colon == std::string::npos ? "" : header.substr(colon);
    }
    // After the host comes nothing or a colon with a port: "name:" and "[::1]x" are both refused.
    if (!rest.empty() && (rest[0] != ':' || !isPort(rest.substr(1))))
        return false;
    return !host.empty();
}

// The address's bytes, prefixed by its family's letter; "" for a name.
std::string addressBytes(const std::string& text, bool ipv6Only)
{
    unsigned char buf[16];
    if (!ipv6Only && inet_pton(AF_INET, text.c_str(), buf) == 1)
        return "4" + std::string(reinterpret_cast<const char*>(buf), 4);
    if (inet_pton(AF_INET6, text.c_str(), buf) == 1)
        return "6" + std::string(reinterpret_cast<const char*>(buf), 16);
    return "";
}

bool isLoopback(const std::string& bytes)
{
    if (bytes.size() == 5)
        return bytes[1] == 127;
    return bytes == "6" + std::string(15, '\0') + "\x01";
}

bool isWildcard(const std::string& bytes)
{
    return !bytes.empty() && std::all_of(bytes.begin() + 1, bytes.end(), [](char c) { return c == '\0'; });
}

} // namespace

void ServerNames::set(const std::string& listen, const std::vector<std::string>& names)
{
    listen_ = addressBytes(listen, false);
    wildcard_ = isWildcard(listen_);
    names_.clear();
    if (listen_.empty())
        names_.push_back(normalName(listen));
    else if (wildcard_ || isLoopback(listen_))
        names_.emplace_back("localhost");
    for (const std::string& name : names)
        names_.push_back(normalName(name));
    // The binary_search in allows needs this order.
    std::sort(names_.begin(), names_.end());
    names_.erase(std::unique(names_.begin(), names_.end()), names_.end());
    listenText_ = listen;
}

bool ServerNames::allows(const std::string& hostHeader) const
{
    std::string host;
    bool bracketed = false;
    if (!hostOf(hostHeader, host, bracketed))
        return false;
    const std::string bytes = addressBytes(host, bracketed);
    // Brackets may hold only an IPv6 address, so "[localhost]" is refused here.
    if (bracketed && bytes.empty())
        return false;
    if (!bytes.empty())
        return wildcard_ || bytes == listen_;
    return std::binary_search(names_.begin(), names_.end(), normalName(host));
}

std::string ServerNames::describe() const
{
    std::string out = wildcard_ ? "an address of this machine" : listenText_;
    for (const std::string& name : names_)
        if (name != listenText_)
            out += ", " + name;
    return out;
}

bool fromOwnOrigin(const httplib::Request& req, bool https, std::string& why)
{
    if (req.has_header("Sec-Fetch-Site")) {
        const std::string site = req.get_header_value("Sec-Fetch-Site");
        // "same-site" is refused too, since a page on another port of this host counts as that.
        if (site != "same-origin" && site != "none") {
            why = "a request of another origin (Sec-Fetch-Site: " + printable(site, kQuotedBytes) +
                  ") may not change anything";
            return false;
        }
    }
    if (!req.has_header("Origin"))
        return true;
    const std::string origin = req.get_header_value("Origin");
    const std::string own = std::string(https ? "https://" : "http://") + req.get_header_value("Host");
    if (lowercase(origin) == lowercase(own))
        return true;
    why = "a request of another origin (" + printable(origin, kQuotedBytes) + ", not " +
          printable(own, kQuotedBytes) + ") may not change anything";
    return false;
}

} // namespace webapi
