// Intercepts the C library's syslog calls of everything loaded into the
// process (the module among them) and hands each formatted message to a sink.
#ifndef ORVA_HOST_SYSLOG_HOOK_H
#define ORVA_HOST_SYSLOG_HOOK_H

namespace orva {

using SyslogSink = void (*)(int priority, const char* message);

// Installs the sink; nullptr restores the default (forward only).
void setSyslogSink(SyslogSink sink);
// Whether messages also go on to the system's syslog.
void setSyslogForward(bool forward);

} // namespace orva

#endif
