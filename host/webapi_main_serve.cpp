// `webapi serve` from its part of its own, loaded only now: `webapi call`
// starts without the HTTP and TLS libraries.
#include "webapi_commands.h"
#include "webapi_log.h"
#include "webapi_module.h"

#include <dlfcn.h>

namespace webapi {

namespace {

using ServeEntry = int (*)(const std::vector<std::string>*);

constexpr const char* kServePartFileName = "libwebapi_serve.so";

int runInServePart(const char* entryName, const std::vector<std::string>& args)
{
    const std::string path = besideExecutable(kServePartFileName);
    // RTLD_GLOBAL is not needed: the part resolves against the executable,
    // and nothing resolves against the part.
    void* handle = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (handle == nullptr) {
        const char* why = dlerror();
        logLine("webapi serve: cannot load " + path + ": " + (why != nullptr ? why : "unknown error"));
        return kExitRefused;
    }
    const auto entry = reinterpret_cast<ServeEntry>(dlsym(handle, entryName));
    if (entry == nullptr) {
        logLine("webapi: " + path + " has no " + entryName);
        return kExitRefused;
    }
    // Stays loaded until the process ends: its threads and handlers live as long.
    return entry(&args);
}

} // namespace

int runServePart(const std::vector<std::string>& args)
{
    return runInServePart("orvaWebapiServe", args);
}

int runTokenPart(const std::vector<std::string>& args)
{
    return runInServePart("orvaWebapiToken", args);
}

} // namespace webapi
