// Syslog helpers: every message starts with "<unit>:<line> ", the unit being
// the name of the source unit that logs it. A file that logs defines
//   static constexpr const char* kLogUnit = "<unit>";
// before it uses the macros below.
#ifndef ORVA_UTIL_LOG_H
#define ORVA_UTIL_LOG_H

#include <syslog.h>

#define ORVA_SYSLOG(priority, fmt, ...) syslog((priority), "%s:%d " fmt, kLogUnit, __LINE__, ##__VA_ARGS__)
#define LOG_ERROR(fmt, ...) ORVA_SYSLOG(LOG_ERR, fmt, ##__VA_ARGS__)
#define LOG_WARN(fmt, ...) ORVA_SYSLOG(LOG_WARNING, fmt, ##__VA_ARGS__)
#define LOG_DEBUGMSG(fmt, ...) ORVA_SYSLOG(LOG_DEBUG, fmt, ##__VA_ARGS__)

#endif
