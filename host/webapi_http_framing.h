// Where a request's body ends, followed byte by byte as the body is read,
// so that the connection never hands a body reader the next request and
// can skip the rest of a body that nobody read.
#ifndef ORVA_HOST_WEBAPI_HTTP_FRAMING_H
#define ORVA_HOST_WEBAPI_HTTP_FRAMING_H

#include "webapi_http_head.h"

#include <cstddef>
#include <cstdint>

namespace webapi {

class BodyFraming {
public:
    // From the request's headers as sent. A request with neither
    // Content-Length nor chunked Transfer-Encoding has no body at all.
    // reusable() is false when the headers leave the end of the body in
    // doubt.
    explicit BodyFraming(const RawHeaders& headers);
    BodyFraming() = default;

    // The end of the body is not to be trusted (the head was refused).
    void distrust() { reusable_ = false; }
    // Counts bytes of the body as they are handed to a reader.
    void consumed(const char* data, size_t size);
    // How many bytes may be read next without passing the end of the body.
    size_t readable(size_t wanted) const;
    bool complete() const { return state_ == State::Done; }
    bool reusable() const { return reusable_; }
    // What is left of a body of declared length (0 for a chunked one).
    uint64_t declaredLength() const { return chunked_ ? 0 : left_; }

private:
    enum class State { Done, Data, SizeLine, SizeExtension, SizeLf, DataCr, DataLf, Trailer, TrailerLf, Broken };
    void consumeChunkByte(char c);

    State state_ = State::Done;
    bool chunked_ = false;
    bool reusable_ = true;
    uint64_t left_ = 0;        // bytes of the body (or of the current chunk) still to come
    bool sizeDigits_ = false;  // the size line has a digit
    bool trailerText_ = false; // the trailer line has a character
};

} // namespace webapi

#endif
