/*
 * Escapes text and writes it to standard error through plain write calls, outside stdio's buffers.
 * Once the echo is installed, a message handed to the syslog hook goes through printable and then
 * logLine.
 */
#include "webapi_log.h"

#include "syslog_hook.h"

#include <cerrno>
#include <cstdio>
#include <unistd.h>

namespace webapi {

namespace {

void echoSyslog(int priority, const char* message)
{
    logLine("syslog " + std::to_string(priority) + " " + printable(message));
}

} // namespace

void logLine(const std::string& line)
{
    const std::string whole = line + "\n";
    const char* data = whole.data();
    size_t left = whole.size();
    // A short write leaves a rest for the next round; an interrupted call is repeated, and any
    // other error drops what is left.
    while (left > 0) {
        const ssize_t n = write(STDERR_FILENO, data, left);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            return;
        }
        data += n;
        left -= static_cast<size_t>(n);
    }
}

std::string printable(const std::string& text, size_t maxBytes)
{
    std::string out;
    for (size_t i = 0; i < text.size(); ++i) {
        // Checked before each byte against the escaped length, so an escape is never split and the
        // result can pass the limit: with maxBytes 3, a, b, newline, c gives ab\n... (7 bytes).
        if (out.size() >= maxBytes) {
            out += "...";
            break;
        }
        // Unsigned, so that bytes from 0x80 up, such as UTF-8, do not compare as negative and get
        // escaped.
        const unsigned char c = static_cast<unsigned char>(text[i]);
        switch (c) {
        case '\n':
            out += "\\n";
            break;
        case '\r':
            out += "\\r";
            break;
        case '\t':
            out += "\\t";
            break;
        default:
            if (c < 0x20 || c == 0x7f) {
                char hex[8];
                snprintf(hex, sizeof(hex), "\\x%02x", c);
                out += hex;
            } else {
                out += static_cast<char>(c);
            }
        }
    }
    return out;
}

void installSyslogEcho()
{
    orva::setSyslogSink(echoSyslog);
    orva::setSyslogForward(true);
}

} // namespace webapi
