// The entry of the serve part (libwebapi_serve.so), which `webapi` loads
// only for `webapi serve`. An unmangled name that the executable itself does
// not define: the part's calls to runServe must not bind to a symbol of
// the executable.
#include "webapi_commands.h"

extern "C" int orvaWebapiServe(const std::vector<std::string>* args);
extern "C" int orvaWebapiToken(const std::vector<std::string>* args);

extern "C" int orvaWebapiServe(const std::vector<std::string>* args)
{
    return webapi::runServe(*args);
}

extern "C" int orvaWebapiToken(const std::vector<std::string>* args)
{
    return webapi::runToken(*args);
}
