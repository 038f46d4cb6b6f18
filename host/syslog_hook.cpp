#include "syslog_hook.h"

#include <atomic>
#include <cstdarg>
#include <cstdio>
#include <dlfcn.h>
#include <string>
#include <syslog.h>

namespace {

std::atomic<orva::SyslogSink> gSink{nullptr};
std::atomic<bool> gForward{false};

using SyslogFn = void (*)(int, const char*, ...);

// The format attribute lets the callers' formats be checked in their place.
__attribute__((format(printf, 1, 0))) std::string formatMessage(const char* format, va_list args)
{
    va_list copy;
    va_copy(copy, args);
    char small[1024];
    const int n = vsnprintf(small, sizeof(small), format, copy);
    va_end(copy);
    if (n < 0)
        return std::string();
    if (static_cast<size_t>(n) < sizeof(small))
        return std::string(small, static_cast<size_t>(n));
    std::string message(static_cast<size_t>(n) + 1, '\0');
    va_list again;
    va_copy(again, args);
    vsnprintf(&message[0], message.size(), format, again);
    va_end(again);
    message.resize(static_cast<size_t>(n));
    return message;
}

__attribute__((format(printf, 2, 0))) void deliver(int priority, const char* format, va_list args)
{
    const std::string message = formatMessage(format, args);
    if (orva::SyslogSink sink = gSink.load())
        sink(LOG_PRI(priority), message.c_str());
    if (gForward.load()) {
        static const auto realSyslog = reinterpret_cast<SyslogFn>(dlsym(RTLD_NEXT, "syslog"));
        if (realSyslog != nullptr)
            realSyslog(priority, "%s", message.c_str());
    }
}

} // namespace

namespace orva {

void setSyslogSink(SyslogSink sink)
{
    gSink.store(sink);
}

void setSyslogForward(bool forward)
{
    gForward.store(forward);
}

} // namespace orva

// These definitions take the place of the C library's for every object in
// the process, the dlopen'ed module included (the host exports them).
extern "C" {

// glibc declares these only in fortified builds; they are defined below in
// every build, since the module may have been built fortified.
__attribute__((format(printf, 3, 4))) void __syslog_chk(int priority, int flag, const char* format, ...);
__attribute__((format(printf, 3, 0))) void __vsyslog_chk(int priority, int flag, const char* format, va_list args);

void syslog(int priority, const char* format, ...)
{
    va_list args;
    va_start(args, format);
    deliver(priority, format, args);
    va_end(args);
}

void vsyslog(int priority, const char* format, va_list args)
{
    deliver(priority, format, args);
}

// The fortified forms that _FORTIFY_SOURCE builds call instead.
void __syslog_chk(int priority, int flag, const char* format, ...)
{
    (void)flag;
    va_list args;
    va_start(args, format);
    deliver(priority, format, args);
    va_end(args);
}

void __vsyslog_chk(int priority, int flag, const char* format, va_list args)
{
    (void)flag;
    deliver(priority, format, args);
}

} // extern "C"
