/*
 * Decides whether a request's body may be read, reads it into a string, and words each failure as
 * a refusal. readBody first goes through refusedAtHead, which also gives the connection its limit,
 * then collects the pieces httplib delivers; after a failed read, stoppedReadRefusal supplies the
 * connection's own reason. That state lives in the ConnectionStream from currentConnection();
 * without one, the declared length and the collected size are still checked.
 */
#include "webapi_http_body.h"

#include "webapi_http_limits.h"
#include "webapi_http_stream.h"

namespace webapi {

namespace {

bool headRefusal(BodyRefusal& refusal)
{
    ConnectionStream* connection = currentConnection();
    if (connection == nullptr)
        return false;
    const HeadRefusal& refused = connection->headRefusal();
    if (refused.status == 0)
        return false;
    refusal = {refused.status, kMalformedRequest, refused.desc, refused.endsConnection};
    return true;
}

} // namespace

bool declaredTooLarge(const httplib::Request& req, size_t limit)
{
    if (!req.has_header("Content-Length"))
        return false;
    const std::string length = req.get_header_value("Content-Length");
    // More digits than the limit has is over it; no number needs parsing.
    const std::string most = std::to_string(limit);
    // Digit strings of equal length sort as their numbers do: with a limit of 1000, "999" is
    // shorter and passes, while "1001" sorts after "1000" and "20000" is longer, so both are over.
    return length.size() > most.size() || (length.size() == most.size() && length > most);
}

BodyRefusal tooLargeRefusal(size_t limit)
{
    return {413, kRequestTooLarge, "the request body is over the limit of " + std::to_string(limit) + " bytes", true};
}

bool refusedAtHead(const httplib::Request& req, size_t limit, BodyRefusal& refusal)
{
    if (headRefusal(refusal))
        return true;
    // The limit is set before the declared length is checked, because a chunked body declares none
    // and has to be stopped while it comes in.
    ConnectionStream* connection = currentConnection();
    if (connection != nullptr)
        connection->limitBody(limit);
    if (!declaredTooLarge(req, limit))
        return false;
    refusal = tooLargeRefusal(limit);
    return true;
}

bool stoppedReadRefusal(BodyRefusal& refusal)
{
    ConnectionStream* connection = currentConnection();
    // Without a connection this yields None, so the case that uses the pointer runs only when
    // there is one.
    switch (connection != nullptr ? connection->readStop() : ReadStop::None) {
    case ReadStop::None:
    case ReadStop::Closed:
        // httplib refuses a head it cannot parse (a header line over its
        // limit) with a bare 400; the head's own refusal says why.
        return headRefusal(refusal);
    case ReadStop::BodyTooLarge:
        refusal = tooLargeRefusal(connection->bodyLimit());
        return true;
    case ReadStop::HeadTooLarge:
        refusal = {431, kMalformedRequest,
                   "the request line and headers are over " + std::to_string(kMaxHeadBytes) + " bytes", true};
        return true;
    case ReadStop::Deadline:
        refusal = {408, kMalformedRequest,
                   "the request did not arrive within " + std::to_string(kRequestDeadline.count()) + " s", true};
        return true;
    }
    return false;
}

bool readBody(const httplib::Request& req, const httplib::ContentReader& reader, std::string& body,
              BodyRefusal& refusal, size_t limit)
{
    // httplib would hand such a body to a form parser; the request JSON
    // is the body itself.
    if (req.is_multipart_form_data()) {
        refusal = {415, kMalformedRequest,
                   "a multipart/form-data body is not read: send the request JSON itself as the body "
                   "(any other content type)"};
        return false;
    }
    if (refusedAtHead(req, limit, refusal))
        return false;
    body.clear();
    bool over = false;
    const bool read = reader([&body, &over, limit](const char* data, size_t size) {
        // The subtraction cannot wrap, since body never grows past limit. With a limit of 10 and 8
        // bytes held, a piece of 2 fits; one of 3 is not appended and ends the read.
        over = size > limit - body.size();
        if (!over)
            body.append(data, size);
        return !over;
    });
    if (over) {
        refusal = tooLargeRefusal(limit);
        return false;
    }
    if (read)
        return true;
    if (!stoppedReadRefusal(refusal))
        refusal = {400, kMalformedRequest, "the request body could not be read"};
    return false;
}

} // namespace webapi
