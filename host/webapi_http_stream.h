// One client connection as httplib reads and writes it: the bytes that came
// before they are asked for stay in its buffer for the next request (so a
// pipelined request is never lost), every read keeps to the request's
// deadline and size limits, and a body reader stops at the body's end.
#ifndef ORVA_HOST_WEBAPI_HTTP_STREAM_H
#define ORVA_HOST_WEBAPI_HTTP_STREAM_H

#include "webapi_http_framing.h"
#include "webapi_http_head.h"

#include <httplib.h>

#include <algorithm>
#include <chrono>
#include <cstddef>
#include <string>
#include <vector>

struct ssl_st;

namespace webapi {

// Why reads of the current request stopped; None while they go on.
enum class ReadStop { None, HeadTooLarge, BodyTooLarge, Deadline, Closed };

class ConnectionStream : public httplib::Stream {
public:
    using Clock = std::chrono::steady_clock;

    // ssl: the connection's TLS session (webapi_tls.h) once its handshake
    // is done, or nullptr for plain HTTP; the caller owns it.
    explicit ConnectionStream(socket_t sock, ssl_st* ssl = nullptr);
    ~ConnectionStream() override;

    // What a read that does not wait found: bytes, nothing yet, or the end.
    enum class Pump { Data, Nothing, Closed };
    // Reads what has come without waiting for more, as far as the read-ahead
    // goes (the head and kReadAheadBodyBytes of the body). The socket is
    // non-blocking; for TLS the handshake must be done.
    Pump pump();
    // The buffer holds a request that can be served without waiting for
    // the client: its head and its whole body, or a head that is refused
    // or waits for a 100 Continue, or more than the read-ahead (a head over
    // the limit, a long body: the worker reads the rest within the
    // deadline). The search goes on from where the last call left it.
    bool requestReady();
    // The search of requestReady() has found the end of the head.
    bool headArrived() const { return headEnd_ != 0; }
    // Bytes of a next request are in the buffer.
    bool hasBufferedBytes() const { return begin_ < end_; }
    // An idle connection keeps no buffer.
    void releaseBuffer();
    // A request begins, its first byte having come at firstByte: its
    // deadline runs from there, the head limit applies.
    void beginRequest(Clock::time_point firstByte);
    // The request was answered: the next one's search starts afresh.
    void endRequest();
    // httplib has read req's head: its header values become the bytes as
    // sent (webapi_http_head.h), a Content-Encoding is taken out of them,
    // and from here on reads are the body as those bytes frame it.
    void takeHead(httplib::Request& req);
    // Why the head that was read is refused; status 0 when it is not. A
    // refused request's body is never handed to a reader.
    const HeadRefusal& headRefusal();
    // A lower limit for this request's body (as sent) than kMaxBodyBytes,
    // for a route that takes only small ones; bodyLimit() is the one in force.
    void limitBody(size_t bytes) { bodyLimit_ = std::min(bodyLimit_, bytes); }
    size_t bodyLimit() const { return bodyLimit_; }
    // Reads the rest of the body that nobody read, within the request's
    // limits. False when its end was not reached.
    bool skipBody();

    const BodyFraming& framing() const { return framing_; }
    ReadStop readStop() const { return stop_; }
    bool writeFailed() const { return writeFailed_; }
    // The client waits for a 100 Continue that it has not been sent.
    bool continueExpected() const { return expectsContinue_ && !continueSent_; }

    bool is_readable() const override;
    bool is_writable() const override;
    ssize_t read(char* ptr, size_t size) override;
    ssize_t write(const char* ptr, size_t size) override;
    void get_remote_ip_and_port(std::string& ip, int& port) const override;
    void get_local_ip_and_port(std::string& ip, int& port) const override;
    socket_t socket() const override { return sock_; }

private:
    // Room at the buffer's end for at least one byte (moved down or grown
    // up to most); false when it holds most bytes already.
    bool makeRoom(size_t most);
    // Fills the buffer; false at the end of the stream or the deadline.
    bool fill(Clock::time_point until);
    // read(), which skipBody may do for a refused request's body too.
    ssize_t readSome(char* ptr, size_t size, bool skipping);
    // recv and send, or their TLS counterparts (errno EAGAIN: try again).
    ssize_t receive(char* ptr, size_t size);
    ssize_t sendSome(const char* ptr, size_t size);
    // Bytes TLS has decrypted already, which no poll of the socket shows.
    bool hasPending() const;

    socket_t sock_;
    ssl_st* ssl_;
    std::vector<char> buffer_;
    size_t begin_ = 0;
    size_t end_ = 0;
    Clock::time_point deadline_;
    size_t headBytes_ = 0;
    size_t bodyBytes_ = 0;
    size_t bodyLimit_ = 0;
    bool inBody_ = false;
    BodyFraming framing_;
    std::string head_; // the bytes of the current request's head
    // The read-ahead's search (requestReady), in bytes from begin_.
    size_t searched_ = 0;
    size_t headEnd_ = 0; // 0: not found yet
    bool probeDecided_ = false;
    bool probeReady_ = false;
    RawHead readyHead_;
    BodyFraming probe_;
    size_t probed_ = 0;
    bool headParsed_ = false;
    RawHead parsedHead_;
    ReadStop stop_ = ReadStop::None;
    bool writeFailed_ = false;
    bool expectsContinue_ = false;
    bool continueSent_ = false;
};

// The stream of the connection that this thread serves; nullptr outside
// of one. Handlers use it to tell why a body could not be read.
ConnectionStream* currentConnection();
void setCurrentConnection(ConnectionStream* stream);

} // namespace webapi

#endif
