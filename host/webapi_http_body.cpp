#include "webapi_http_body.h"

#include "webapi_http_limits.h"
#include "webapi_http_stream.h"

namespace webapi {

namespace {

size_t bodyLimit()
{
    const ConnectionStream* connection = currentConnection();
    return connection != nullptr ? connection->bodyLimit() : kMaxBodyBytes;
}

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

bool declaredTooLarge(const httplib::Request& req)
{
    if (!req.has_header("Content-Length"))
        return false;
    const std::string length = req.get_header_value("Content-Length");
    // More digits than the limit has is over it; no number needs parsing.
    const std::string limit = std::to_string(bodyLimit());
    return length.size() > limit.size() || (length.size() == limit.size() && length > limit);
}

BodyRefusal tooLargeRefusal()
{
    return {413, kRequestTooLarge, "the request body is over the limit of " + std::to_string(bodyLimit()) + " bytes",
            true};
}

bool refusedAtHead(const httplib::Request& req, BodyRefusal& refusal)
{
    if (headRefusal(refusal))
        return true;
    if (!declaredTooLarge(req))
        return false;
    refusal = tooLargeRefusal();
    return true;
}

bool limitRequestBody(const httplib::Request& req, size_t maxBytes, BodyRefusal& refusal)
{
    ConnectionStream* connection = currentConnection();
    if (connection != nullptr)
        connection->limitBody(maxBytes);
    if (!declaredTooLarge(req))
        return true;
    refusal = tooLargeRefusal();
    return false;
}

bool stoppedReadRefusal(BodyRefusal& refusal)
{
    ConnectionStream* connection = currentConnection();
    switch (connection != nullptr ? connection->readStop() : ReadStop::None) {
    case ReadStop::None:
    case ReadStop::Closed:
        // httplib refuses a head it cannot parse (a header line over its
        // limit) with a bare 400; the head's own refusal says why.
        return headRefusal(refusal);
    case ReadStop::BodyTooLarge:
        refusal = tooLargeRefusal();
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
              BodyRefusal& refusal)
{
    // httplib would hand such a body to a form parser; the request JSON
    // is the body itself.
    if (req.is_multipart_form_data()) {
        refusal = {415, kMalformedRequest,
                   "a multipart/form-data body is not read: send the request JSON itself as the body "
                   "(any other content type)"};
        return false;
    }
    if (refusedAtHead(req, refusal))
        return false;
    body.clear();
    const bool read = reader([&body](const char* data, size_t size) {
        body.append(data, size);
        return true;
    });
    if (read)
        return true;
    if (!stoppedReadRefusal(refusal))
        refusal = {400, kMalformedRequest, "the request body could not be read"};
    return false;
}

} // namespace webapi
