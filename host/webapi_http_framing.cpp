/*
 * Follows a request body as a state machine that knows how much of the stream still belongs to it.
 * The constructor picks the starting state from the headers; then readable() bounds the next read
 * and consumed() moves the state on by the bytes that were read. Data is counted down in bulk,
 * while chunk sizes, line ends and trailers pass through consumeChunkByte one character at a time.
 * Done and Broken are final and let no further byte be read.
 */
#include "webapi_http_framing.h"

#include <algorithm>
#include <cctype>
#include <limits>
#include <strings.h>

namespace webapi {

namespace {

bool isDigits(const std::string& text)
{
    // Any number of up to 19 digits fits in 64 bits, so std::stoull cannot throw on a text that
    // passes here.
    if (text.empty() || text.size() > 19)
        return false;
    for (const char c : text)
        if (c < '0' || c > '9')
            return false;
    return true;
}

int hexValue(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    const int lower = tolower(static_cast<unsigned char>(c));
    return lower >= 'a' && lower <= 'f' ? lower - 'a' + 10 : -1;
}

} // namespace

// The same reading as httplib's: chunked only when Transfer-Encoding is
// exactly "chunked", otherwise the first Content-Length.
BodyFraming::BodyFraming(const RawHeaders& headers)
{
    const std::string* encoding = findHeader(headers, "Transfer-Encoding");
    const std::string* length = findHeader(headers, "Content-Length");
    if (encoding != nullptr && strcasecmp(encoding->c_str(), "chunked") == 0) {
        chunked_ = true;
        state_ = State::SizeLine;
        // With a Content-Length beside it or a second Transfer-Encoding, the chunks are still
        // followed, but the connection does not count as reusable.
        reusable_ = length == nullptr && countHeader(headers, "Transfer-Encoding") == 1;
        return;
    }
    reusable_ = encoding == nullptr;
    if (length == nullptr)
        return;
    if (!isDigits(*length) || countHeader(headers, "Content-Length") != 1) {
        // httplib reads such a length as strtoull does; the end of what it
        // reads is no end the client meant.
        reusable_ = false;
        // The state stays Done, so no byte is read as body.
        return;
    }
    left_ = std::stoull(*length);
    if (left_ > 0)
        state_ = State::Data;
}

void BodyFraming::consumed(const char* data, size_t size)
{
    for (size_t i = 0; i < size; ++i) {
        if (state_ == State::Data) {
            // left_ is above 0 in this state, so the index always moves on; the - 1 below makes up
            // for the loop's ++i. With 5 bytes left and "hello\r\n" given, i becomes 4 and the
            // loop resumes at the \r.
            const uint64_t take = std::min<uint64_t>(left_, size - i);
            left_ -= take;
            i += static_cast<size_t>(take) - 1;
            if (left_ == 0)
                state_ = chunked_ ? State::DataCr : State::Done;
            continue;
        }
        consumeChunkByte(data[i]);
    }
}

void BodyFraming::consumeChunkByte(char c)
{
    switch (state_) {
    case State::SizeLine: {
        const int digit = hexValue(c);
        if (digit >= 0) {
            // Above this bound, multiplying by 16 would overflow. left_ is 0 when a size line
            // starts, so "1a" gives 1, then 1 * 16 + 10 = 26.
            if (left_ > (std::numeric_limits<uint64_t>::max() >> 4)) {
                state_ = State::Broken;
                return;
            }
            left_ = left_ * 16 + static_cast<uint64_t>(digit);
            sizeDigits_ = true;
        } else if (c == ';' && sizeDigits_) {
            state_ = State::SizeExtension;
        } else if (c == '\r' && sizeDigits_) {
            state_ = State::SizeLf;
        } else {
            state_ = State::Broken;
        }
        return;
    }
    case State::SizeExtension:
        if (c == '\r')
            state_ = State::SizeLf;
        return;
    case State::SizeLf:
        if (c != '\n') {
            state_ = State::Broken;
            return;
        }
        sizeDigits_ = false;
        state_ = left_ == 0 ? State::Trailer : State::Data;
        trailerText_ = false;
        return;
    case State::DataCr:
        state_ = c == '\r' ? State::DataLf : State::Broken;
        return;
    case State::DataLf:
        state_ = c == '\n' ? State::SizeLine : State::Broken;
        return;
    // Trailer lines are skipped until an empty one: after the size 0, "\r\n" ends the body at
    // once, while "X: 1\r\n" sets trailerText_ and leads back here.
    case State::Trailer:
        if (c == '\r')
            state_ = State::TrailerLf;
        else
            trailerText_ = true;
        return;
    case State::TrailerLf:
        if (c != '\n') {
            state_ = State::Broken;
        } else if (trailerText_) {
            trailerText_ = false;
            state_ = State::Trailer;
        } else {
            state_ = State::Done;
        }
        return;
    default:
        // Done or Broken: nothing more belongs to this body.
        return;
    }
}

size_t BodyFraming::readable(size_t wanted) const
{
    switch (state_) {
    case State::Done:
    case State::Broken:
        return 0;
    case State::Data:
        return static_cast<size_t>(std::min<uint64_t>(left_, wanted));
    default:
        return wanted > 0 ? 1 : 0; // framing bytes: one at a time, to stop at the body's end
    }
}

} // namespace webapi
