/*
 * Moves one connection's bytes between its socket, plain or TLS, and httplib, through a buffer
 * whose unread part runs from begin_ to end_. Before a request is served, pump() fills that buffer
 * without waiting and requestReady() looks in it for a request, consuming nothing; afterwards
 * read() drains the same bytes and waits for more only within the deadline set by beginRequest().
 * takeHead() is the switch from head to body: later reads count against the body limit and stop
 * where the framing says. endRequest() resets the search but not the buffer, so bytes of a
 * pipelined request stay.
 */
#include "webapi_http_stream.h"

#include "webapi_http_limits.h"
#include "webapi_tls.h"

#include <algorithm>
#include <arpa/inet.h>
#include <cerrno>
#include <netdb.h>
#include <openssl/err.h>
#include <openssl/ssl.h>
#include <poll.h>
#include <strings.h>
#include <sys/socket.h>

namespace webapi {

namespace {

constexpr size_t kBufferBytes = 16 * 1024;
// What pump() reads ahead at most: a whole head and the read-ahead of a body.
constexpr size_t kReadAheadBytes = kMaxHeadBytes + kReadAheadBodyBytes;

thread_local ConnectionStream* tConnection = nullptr;

// Time left in whole milliseconds, from 0 for a past deadline (poll then just looks once) to one
// minute, which keeps the value within an int. A timeout cut short by the cap or by rounding is no
// expiry, so waitFor() checks the clock itself and polls again.
int pollTimeoutMs(std::chrono::steady_clock::time_point until)
{
    const auto left =
        std::chrono::duration_cast<std::chrono::milliseconds>(until - std::chrono::steady_clock::now()).count();
    return static_cast<int>(std::max<long long>(0, std::min<long long>(left, 60 * 1000)));
}

// Waits until the socket has the events or the time is up.
bool waitFor(socket_t sock, short events, std::chrono::steady_clock::time_point until)
{
    for (;;) {
        pollfd p{sock, events, 0};
        const int rc = poll(&p, 1, pollTimeoutMs(until));
        // Also true for an error or a hang-up on the socket; the receive or send that follows
        // reports it.
        if (rc > 0)
            return true;
        if (rc < 0 && errno == EINTR)
            continue;
        if (rc < 0 || std::chrono::steady_clock::now() >= until)
            return false;
    }
}

// Numeric forms only, so no name lookup can hold up the thread. On failure ip and port keep what
// the caller put there.
void addressOf(const sockaddr_storage& addr, socklen_t len, std::string& ip, int& port)
{
    char host[NI_MAXHOST];
    char service[NI_MAXSERV];
    if (getnameinfo(reinterpret_cast<const sockaddr*>(&addr), len, host, sizeof(host), service, sizeof(service),
                    NI_NUMERICHOST | NI_NUMERICSERV) != 0)
        return;
    ip = host;
    port = atoi(service);
}

} // namespace

ConnectionStream::ConnectionStream(socket_t sock, ssl_st* ssl) : sock_(sock), ssl_(ssl) {}

// A TLS read or write that would block (the socket's short timeouts,
// webapi_tls.cpp) reads as EAGAIN, so that the loops below wait for the
// socket again within their deadlines.
ssize_t ConnectionStream::receive(char* ptr, size_t size)
{
    if (ssl_ == nullptr)
        return recv(sock_, ptr, size, 0);
    const NoSigpipe guard; // a read may answer with an alert
    // SSL_get_error also looks at the thread's error queue, where an entry left by an earlier call
    // would make a mere "try again" look like a failure.
    ERR_clear_error();
    const int n = SSL_read(ssl_, ptr, static_cast<int>(std::min<size_t>(size, 1 << 30)));
    if (n > 0)
        return n;
    const int error = SSL_get_error(ssl_, n);
    if (error == SSL_ERROR_ZERO_RETURN)
        return 0;
    errno = error == SSL_ERROR_WANT_READ || error == SSL_ERROR_WANT_WRITE ? EAGAIN : ECONNRESET;
    return -1;
}

ssize_t ConnectionStream::sendSome(const char* ptr, size_t size)
{
    if (ssl_ == nullptr)
        return send(sock_, ptr, size, MSG_NOSIGNAL);
    const NoSigpipe guard;
    ERR_clear_error();
    const int n = SSL_write(ssl_, ptr, static_cast<int>(std::min<size_t>(size, 1 << 30)));
    if (n > 0)
        return n;
    const int error = SSL_get_error(ssl_, n);
    errno = error == SSL_ERROR_WANT_READ || error == SSL_ERROR_WANT_WRITE ? EAGAIN : EPIPE;
    return -1;
}

bool ConnectionStream::hasPending() const
{
    return ssl_ != nullptr && SSL_pending(ssl_) > 0;
}

// The thread's pointer must not outlive the stream, or currentConnection() would hand out a
// destroyed object.
ConnectionStream::~ConnectionStream()
{
    if (tConnection == this)
        tConnection = nullptr;
}

// Tries the cheapest way first: free space at the end, then moving the unread bytes down, then
// growing. Moving keeps requestReady()'s offsets valid, since they count from begin_. For pump()
// the sizes go 16, 32, 64 and 128 KiB, the last being kReadAheadBytes.
bool ConnectionStream::makeRoom(size_t most)
{
    if (end_ < buffer_.size())
        return true;
    if (begin_ > 0) {
        std::copy(buffer_.data() + begin_, buffer_.data() + end_, buffer_.data());
        end_ -= begin_;
        begin_ = 0;
        return true;
    }
    if (buffer_.size() >= most)
        return false;
    buffer_.resize(std::min(most, std::max(kBufferBytes, buffer_.size() * 2)));
    return true;
}

bool ConnectionStream::fill(Clock::time_point until)
{
    if (begin_ == end_)
        begin_ = end_ = 0;
    makeRoom(kBufferBytes);
    for (;;) {
        // Bytes that TLS has decrypted already do not make the socket readable; polling for them
        // could wait out the whole deadline.
        if (!hasPending() && !waitFor(sock_, POLLIN, until))
            return false;
        const ssize_t n = receive(buffer_.data() + end_, buffer_.size() - end_);
        if (n > 0) {
            end_ += static_cast<size_t>(n);
            return true;
        }
        if (n < 0 && (errno == EINTR || errno == EAGAIN || errno == EWOULDBLOCK)) {
            // A readable socket may hold only part of a TLS record. Without this check, a client
            // trickling such parts could keep the loop going past the deadline.
            if (Clock::now() >= until)
                return false;
            continue;
        }
        stop_ = ReadStop::Closed;
        return false;
    }
}

ConnectionStream::Pump ConnectionStream::pump()
{
    Pump result = Pump::Nothing;
    while (makeRoom(kReadAheadBytes)) {
        const ssize_t n = receive(buffer_.data() + end_, buffer_.size() - end_);
        if (n > 0) {
            end_ += static_cast<size_t>(n);
            result = Pump::Data;
            continue;
        }
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK))
            break;
        // The end of the stream or an error outweighs bytes read earlier in the same call; those
        // stay in the buffer.
        return Pump::Closed;
    }
    return result;
}

bool ConnectionStream::requestReady()
{
    const size_t buffered = end_ - begin_;
    if (buffered == 0)
        return false;
    const char* const data = buffer_.data() + begin_;
    if (headEnd_ == 0) {
        static const char kEnd[] = "\r\n\r\n";
        // The blank line may be split between two arrivals, so the search steps back three bytes.
        // With 100 bytes searched that end in CR LF CR, it resumes at 97, and once the LF arrives
        // headEnd_ becomes 101.
        const size_t from = searched_ >= 3 ? searched_ - 3 : 0;
        const char* found = std::search(data + from, data + buffered, kEnd, kEnd + 4);
        if (found == data + buffered) {
            searched_ = buffered;
            // A head this long without an end counts as ready, so that readSome() can stop it at
            // the limit instead of the connection waiting on.
            return buffered >= kMaxHeadBytes;
        }
        headEnd_ = static_cast<size_t>(found - data) + 4;
    }
    if (!probeDecided_) {
        probeDecided_ = true;
        readyHead_ = parseRawHead(std::string(data, headEnd_));
        const RawHead& head = readyHead_;
        const std::string* expect = findHeader(head.headers, "Expect");
        probe_ = BodyFraming(head.headers);
        // Nothing to wait for: a refusal reads no body, a client that waits
        // for a 100 Continue sends none yet, a body of unknown end or a
        // declared length over the limit is refused too.
        probeReady_ = head.refusal.status != 0 || (expect != nullptr && *expect == "100-continue") ||
                      !probe_.reusable() || probe_.declaredLength() > kMaxBodyBytes;
    }
    // Runs a framing of its own over the buffered body without taking bytes out. probed_ remembers
    // how far it came, so a later call looks only at what is new.
    while (!probeReady_ && !probe_.complete()) {
        const size_t n = probe_.readable(buffered - headEnd_ - probed_);
        if (n == 0)
            break;
        probe_.consumed(data + headEnd_ + probed_, n);
        probed_ += n;
    }
    return probeReady_ || probe_.complete() || buffered - headEnd_ >= kReadAheadBodyBytes;
}

void ConnectionStream::releaseBuffer()
{
    if (begin_ == end_) {
        begin_ = end_ = 0;
        // Swapping with an empty vector gives the memory back; clear() would keep the capacity.
        std::vector<char>().swap(buffer_);
    }
}

// Leaves the buffer and the search results alone: they already describe this request. The body
// limit is set anew, so that a lower one from limitBody() does not carry over.
void ConnectionStream::beginRequest(Clock::time_point firstByte)
{
    deadline_ = firstByte + kRequestDeadline;
    headBytes_ = 0;
    bodyBytes_ = 0;
    bodyLimit_ = kMaxBodyBytes;
    inBody_ = false;
    framing_ = BodyFraming();
    head_.clear();
    headParsed_ = false;
    parsedHead_ = RawHead();
    stop_ = ReadStop::None;
    writeFailed_ = false;
    expectsContinue_ = false;
    continueSent_ = false;
}

// The search offsets count from begin_, which has moved past the answered request, so they must be
// cleared before requestReady() looks at the next one.
void ConnectionStream::endRequest()
{
    searched_ = 0;
    headEnd_ = 0;
    probeDecided_ = false;
    probeReady_ = false;
    readyHead_ = RawHead();
    probe_ = BodyFraming();
    probed_ = 0;
}

// The first call parses head_ and the result is kept until beginRequest(), so it must not be
// called before the whole head was read.
const HeadRefusal& ConnectionStream::headRefusal()
{
    if (!headParsed_) {
        // What httplib read is the head that requestReady() found, parsed
        // there already.
        if (probeDecided_ && head_.size() == headEnd_)
            parsedHead_ = std::move(readyHead_);
        else
            parsedHead_ = parseRawHead(head_);
        headParsed_ = true;
    }
    return parsedHead_.refusal;
}

void ConnectionStream::takeHead(httplib::Request& req)
{
    const HeadRefusal& refusal = headRefusal();
    const RawHeaders& raw = parsedHead_.headers;
    // What httplib adds itself stays; a client's header of the same name
    // goes, so that it cannot stand in front of httplib's. Nothing may
    // inflate the body, whoever reads it: Content-Encoding goes too.
    static const char* const kOwn[] = {"REMOTE_ADDR", "REMOTE_PORT", "LOCAL_ADDR", "LOCAL_PORT"};
    httplib::Headers headers;
    for (const char* own : kOwn) {
        const auto range = req.headers.equal_range(own);
        // Of several equal names the last is taken: a header added later stands behind the
        // client's in httplib's multimap.
        if (range.first != range.second)
            headers.emplace(own, std::prev(range.second)->second);
    }
    for (const auto& header : raw) {
        const auto same = [&header](const char* name) { return strcasecmp(header.first.c_str(), name) == 0; };
        if (std::none_of(std::begin(kOwn), std::end(kOwn), same) && !same("Content-Encoding"))
            headers.emplace(header.first, header.second);
    }
    req.headers = std::move(headers);
    framing_ = BodyFraming(raw);
    if (refusal.endsConnection)
        framing_.distrust();
    inBody_ = true;
    const std::string* expect = findHeader(raw, "Expect");
    expectsContinue_ = expect != nullptr && *expect == "100-continue";
}

bool ConnectionStream::is_readable() const
{
    return begin_ < end_ || hasPending() || waitFor(sock_, POLLIN, std::min(deadline_, Clock::now() + kIdleTimeout));
}

bool ConnectionStream::is_writable() const
{
    return !writeFailed_ && waitFor(sock_, POLLOUT, Clock::now() + kWriteTimeout);
}

ssize_t ConnectionStream::read(char* ptr, size_t size)
{
    return readSome(ptr, size, false);
}

ssize_t ConnectionStream::readSome(char* ptr, size_t size, bool skipping)
{
    if (stop_ != ReadStop::None)
        return -1;
    if (inBody_) {
        // A refused request's body is only ever skipped.
        if (!skipping && parsedHead_.refusal.status != 0)
            return -1;
        size = framing_.readable(size);
        if (size == 0)
            return 0;
        // Checked after the framing, so a body of exactly the limit ends normally: with a limit of
        // 100, a 100-byte body then reads as 0, while a longer one stops here with BodyTooLarge.
        if (bodyBytes_ >= bodyLimit_) {
            stop_ = ReadStop::BodyTooLarge;
            return -1;
        }
        size = std::min(size, bodyLimit_ - bodyBytes_);
    } else {
        // The end of the stream for httplib, so that it still answers (its
        // error reply, which says why, webapi_http_body.h).
        if (headBytes_ >= kMaxHeadBytes) {
            stop_ = ReadStop::HeadTooLarge;
            return 0;
        }
        size = std::min(size, kMaxHeadBytes - headBytes_);
    }
    // Only an empty buffer leads to a wait, so bytes that have already come are handed out even
    // after the deadline.
    if (begin_ == end_ && !fill(deadline_)) {
        // fill() sets Closed itself when the stream ends; otherwise the clock tells an expired
        // deadline from a failed poll.
        if (stop_ == ReadStop::None)
            stop_ = Clock::now() >= deadline_ ? ReadStop::Deadline : ReadStop::Closed;
        return -1;
    }
    const size_t n = std::min(size, end_ - begin_);
    std::copy(buffer_.data() + begin_, buffer_.data() + begin_ + n, ptr);
    begin_ += n;
    if (inBody_) {
        bodyBytes_ += n;
        framing_.consumed(ptr, n);
    } else {
        headBytes_ += n;
        head_.append(ptr, n);
    }
    return static_cast<ssize_t>(n);
}

ssize_t ConnectionStream::write(const char* ptr, size_t size)
{
    static const char kContinue[] = "HTTP/1.1 100 ";
    // An interim 100 reply passes through here like any other output; noticing it is what turns
    // continueExpected() false.
    if (size >= sizeof(kContinue) - 1 && std::equal(kContinue, kContinue + sizeof(kContinue) - 1, ptr))
        continueSent_ = true;
    size_t done = 0;
    while (done < size && !writeFailed_) {
        // Each wait gets the full kWriteTimeout, so a slow client that keeps taking bytes is not
        // cut off. A failure lasts until beginRequest(), and the caller gets -1 even if part was
        // sent.
        if (!waitFor(sock_, POLLOUT, Clock::now() + kWriteTimeout)) {
            writeFailed_ = true;
            break;
        }
        // After a would-block, done is unchanged, so the retry passes the same pointer and size,
        // as OpenSSL expects of a repeated SSL_write.
        const ssize_t n = sendSome(ptr + done, size - done);
        if (n > 0)
            done += static_cast<size_t>(n);
        else if (n < 0 && (errno == EINTR || errno == EAGAIN || errno == EWOULDBLOCK))
            continue;
        else
            writeFailed_ = true;
    }
    return writeFailed_ ? -1 : static_cast<ssize_t>(done);
}

// Goes through readSome(), so the deadline and the body limit still apply. A body already read to
// its end gives true without touching the socket.
bool ConnectionStream::skipBody()
{
    char scratch[4096];
    while (!framing_.complete()) {
        if (readSome(scratch, sizeof(scratch), true) <= 0)
            return false;
    }
    return true;
}

void ConnectionStream::get_remote_ip_and_port(std::string& ip, int& port) const
{
    sockaddr_storage addr{};
    socklen_t len = sizeof(addr);
    if (getpeername(sock_, reinterpret_cast<sockaddr*>(&addr), &len) == 0)
        addressOf(addr, len, ip, port);
}

void ConnectionStream::get_local_ip_and_port(std::string& ip, int& port) const
{
    sockaddr_storage addr{};
    socklen_t len = sizeof(addr);
    // For an accepted connection this is the address the client reached, even if the server
    // listens on all addresses.
    if (getsockname(sock_, reinterpret_cast<sockaddr*>(&addr), &len) == 0)
        addressOf(addr, len, ip, port);
}

ConnectionStream* currentConnection()
{
    return tConnection;
}

void setCurrentConnection(ConnectionStream* stream)
{
    tConnection = stream;
}

} // namespace webapi
