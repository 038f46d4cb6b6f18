#include "webapi_http_head.h"

#include "webapi_session_routes.h"

#include <cstring>
#include <strings.h>

namespace webapi {

namespace {

// Values that the host decides on: a percent sign in them would be decoded
// by httplib into something else than what was sent.
const char* const kUndecodedHeaders[] = {"Content-Length", "Transfer-Encoding", "Authorization", kAntiForgeryHeader};
// The session cookie's names, over HTTP and over HTTPS
// (webapi_session_routes.cpp).
const char* const kSessionCookies[] = {"orva_session", "__Host-orva_session"};

bool isSpaceOrTab(char c)
{
    return c == ' ' || c == '\t';
}

bool equalsIgnoringCase(const std::string& text, const char* word)
{
    return strcasecmp(text.c_str(), word) == 0 && text.size() == strlen(word);
}

HeadRefusal refusal(int status, const std::string& desc, bool endsConnection)
{
    return {status, desc, endsConnection};
}

// The line's name and value as httplib's parse_header splits them; false
// for a line that it leaves out (no colon, no value).
bool splitHeader(const std::string& line, std::string& name, std::string& value)
{
    size_t end = line.size();
    while (end > 0 && isSpaceOrTab(line[end - 1]))
        --end;
    const size_t colon = line.find(':');
    if (colon == std::string::npos || colon >= end)
        return false;
    size_t begin = colon + 1;
    while (begin < end && isSpaceOrTab(line[begin]))
        ++begin;
    if (begin == end)
        return false;
    name = line.substr(0, colon);
    value = line.substr(begin, end - begin);
    return true;
}

HeadRefusal checkHeader(const std::string& name, const std::string& value)
{
    for (const char* undecoded : kUndecodedHeaders)
        if (equalsIgnoringCase(name, undecoded) && value.find('%') != std::string::npos)
            return refusal(400, "the " + std::string(undecoded) + " header holds a percent sign", true);
    // Cookies are not scoped by port: a browser sends this host's cookies of
    // every other application on it too, and those may well be
    // percent-encoded. Only the session cookie's own value must be as sent.
    if (equalsIgnoringCase(name, "Cookie"))
        for (const char* cookie : kSessionCookies)
            if (cookieValue(value, cookie).find('%') != std::string::npos)
                return refusal(400, std::string("the ") + cookie + " cookie holds a percent sign", true);
    // A body that the HTTP library would inflate without a limit; no
    // client of this API compresses its requests.
    if (equalsIgnoringCase(name, "Content-Encoding") && !equalsIgnoringCase(value, "identity"))
        return refusal(415,
                       "a request body with a Content-Encoding (" + value.substr(0, 32) +
                           ") is not taken: send it uncompressed",
                       false);
    return {};
}

} // namespace

RawHead parseRawHead(const std::string& head)
{
    RawHead parsed;
    HeadRefusal& refused = parsed.refusal;
    const auto refuse = [&refused](HeadRefusal r) {
        if (refused.status == 0 || (r.endsConnection && !refused.endsConnection))
            refused = std::move(r);
    };
    if (head.find('\0') != std::string::npos)
        refuse(refusal(400, "the request head holds a NUL byte", true));
    size_t pos = head.find('\n');
    if (pos == std::string::npos)
        return parsed;
    ++pos; // the request line is httplib's to read
    while (pos < head.size()) {
        size_t end = head.find('\n', pos);
        if (end == std::string::npos)
            break; // cut at the limit: refused by the reader
        std::string line = head.substr(pos, end - pos);
        pos = end + 1;
        if (line == "\r")
            break;
        // httplib skips a line that does not end with CRLF.
        if (line.empty() || line.back() != '\r')
            continue;
        line.pop_back();
        if (line.size() + 2 > kMaxHeaderLineBytes) {
            refuse(refusal(431, "a header line is over " + std::to_string(kMaxHeaderLineBytes) + " bytes", true));
            continue;
        }
        if (line.find('\r') != std::string::npos)
            refuse(refusal(400, "a header line holds a CR that ends no line", true));
        std::string name;
        std::string value;
        if (!splitHeader(line, name, value))
            continue;
        refuse(checkHeader(name, value));
        parsed.headers.emplace_back(std::move(name), std::move(value));
    }
    return parsed;
}

const std::string* findHeader(const RawHeaders& headers, const char* name)
{
    for (const auto& header : headers)
        if (equalsIgnoringCase(header.first, name))
            return &header.second;
    return nullptr;
}

std::string cookieValue(const std::string& cookies, const char* name)
{
    const std::string prefix = std::string(name) + "=";
    size_t pos = 0;
    while (pos < cookies.size()) {
        while (pos < cookies.size() && (cookies[pos] == ' ' || cookies[pos] == ';'))
            ++pos;
        size_t end = cookies.find(';', pos);
        if (end == std::string::npos)
            end = cookies.size();
        if (cookies.compare(pos, prefix.size(), prefix) == 0)
            return cookies.substr(pos + prefix.size(), end - pos - prefix.size());
        pos = end;
    }
    return "";
}

size_t countHeader(const RawHeaders& headers, const char* name)
{
    size_t count = 0;
    for (const auto& header : headers)
        if (equalsIgnoringCase(header.first, name))
            ++count;
    return count;
}

} // namespace webapi
