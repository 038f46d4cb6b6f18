// Lines on standard error: the host's messages, the echo of the module's
// syslog messages and the access log. Each is written whole with one call,
// so that lines of several threads never interleave.
#ifndef ORVA_HOST_WEBAPI_LOG_H
#define ORVA_HOST_WEBAPI_LOG_H

#include <cstddef>
#include <string>

namespace webapi {

// Writes the line and a line end to standard error.
void logLine(const std::string& line);

// The text with control characters escaped (\n, \r, \t, \xHH), so that a
// text from a request or a message can never start a line of its own; cut
// to maxBytes with "..." when longer.
std::string printable(const std::string& text, size_t maxBytes = static_cast<size_t>(-1));

// Echoes every syslog message of the process as "syslog PRIORITY MESSAGE"
// on standard error and still forwards it to the system's syslog.
void installSyslogEcho();

} // namespace webapi

#endif
