// A request's head read from the bytes as the client sent them, before
// httplib parses it: httplib percent-decodes every header value and hands
// values on as C strings (cut at a NUL byte), and it inflates a body whose
// Content-Encoding it knows, without a limit. What the host decides on
// (the body's framing, the credentials, the anti-forgery header) is taken
// from these bytes, and a head that would read differently to httplib is
// refused before anything reads its body.
#ifndef ORVA_HOST_WEBAPI_HTTP_HEAD_H
#define ORVA_HOST_WEBAPI_HTTP_HEAD_H

#include <cstddef>
#include <string>
#include <utility>
#include <vector>

namespace webapi {

// Longest header line httplib reads (its CPPHTTPLIB_HEADER_MAX_LENGTH);
// it refuses a longer one with a bare 400.
constexpr size_t kMaxHeaderLineBytes = 8192;

// name and value as httplib splits a line (value trimmed of spaces and
// tabs), but not decoded.
using RawHeaders = std::vector<std::pair<std::string, std::string>>;

struct HeadRefusal {
    int status = 0; // 0: the head is taken
    std::string desc;
    // The end of the request is not known for sure (its framing headers
    // are in doubt): the connection ends after the reply.
    bool endsConnection = false;
};

struct RawHead {
    RawHeaders headers;
    HeadRefusal refusal;
};

// head: the request line and header lines up to and including the blank
// line (or as far as they came).
RawHead parseRawHead(const std::string& head);

// The first value of name (case-insensitive); nullptr when there is none.
const std::string* findHeader(const RawHeaders& headers, const char* name);
size_t countHeader(const RawHeaders& headers, const char* name);

// The value of the first cookie called name in a Cookie header; "" when
// there is none.
std::string cookieValue(const std::string& cookies, const char* name);

} // namespace webapi

#endif
