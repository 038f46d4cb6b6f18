// Reading the body of a POST /webapi whatever its form: with a length,
// chunked, of any content type (curl's -d sends the JSON as a form). It is
// read through the connection's limits (webapi_http_limits.h), so that a
// body over the limit is refused while it comes in, never buffered whole.
#ifndef ORVA_HOST_WEBAPI_HTTP_BODY_H
#define ORVA_HOST_WEBAPI_HTTP_BODY_H

#include "webapi_http_limits.h"
#include "webapi_reply.h"

#include <httplib.h>

#include <cstddef>
#include <string>

namespace webapi {

struct BodyRefusal {
    int status = 400;
    FrameworkCode code = kMalformedRequest;
    std::string desc;
    // The connection ends after the reply (the rest of the request cannot
    // be read, or where it ends is in doubt).
    bool endsConnection = false;
};

// A Content-Length over limit: refused before a byte of the body is read.
bool declaredTooLarge(const httplib::Request& req, size_t limit = kMaxBodyBytes);
BodyRefusal tooLargeRefusal(size_t limit = kMaxBodyBytes);

// What refuses a request on its head alone, before any route or body
// reader runs: header values that httplib would read otherwise than they
// were sent, a compressed body (webapi_http_head.h), a declared length
// over limit. False when the head is taken; from then on the connection
// reads no more than limit bytes of the body (as sent, chunk framing
// counted): a longer one is refused with 413 when it passes it.
bool refusedAtHead(const httplib::Request& req, size_t limit, BodyRefusal& refusal);

// Reads the whole body into body; false with the refusal when it cannot.
// A limit below the connection's stops the read once the body passes it.
bool readBody(const httplib::Request& req, const httplib::ContentReader& reader, std::string& body,
              BodyRefusal& refusal, size_t limit = kMaxBodyBytes);

// The refusal for a read of the connection that stopped (too large, too
// slow) or a head that was refused; false when neither happened.
bool stoppedReadRefusal(BodyRefusal& refusal);

} // namespace webapi

#endif
