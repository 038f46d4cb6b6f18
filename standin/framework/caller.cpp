// Stand-in of the framework's caller identity: one name per thread, since
// the framework calls each handler on the thread that serves its request.
#include "orva_webapi_caller.h"

namespace ORVA {

namespace {

thread_local std::string tCallerName = "local";

} // namespace

const std::string& GetCallerName()
{
    return tCallerName;
}

void SetCallerName(const std::string& name)
{
    tCallerName = name.empty() ? "local" : name;
}

} // namespace ORVA
