/*
 * Opens a shared library, takes the API table from its GetAPITable and looks up rows in it.
 * loadModule has to succeed before findRow is called, because findRow reads the first row without
 * a null check. The handle stays open after success, as the table belongs to the library.
 */
#include "webapi_module.h"

#include <climits>
#include <dlfcn.h>
#include <unistd.h>

namespace webapi {

namespace {

using GetAPITableFn = API_TABLE_ROW* (*)();

constexpr const char* kModuleFileName = "libdhcpserver.so";

} // namespace

std::string besideExecutable(const std::string& fileName)
{
    char exe[PATH_MAX];
    const ssize_t n = readlink("/proc/self/exe", exe, sizeof(exe) - 1);
    // With the link unreadable the bare name is returned, which loadModule then takes from the
    // working directory.
    if (n <= 0)
        return fileName;
    // readlink writes no terminating null, so the length comes from its result.
    std::string dir(exe, static_cast<size_t>(n));
    const size_t slash = dir.rfind('/');
    // For /opt/bin/webapi this leaves /opt/bin; for /webapi it leaves an empty text, and the slash
    // added below still gives a path in the root.
    dir = slash == std::string::npos ? std::string(".") : dir.substr(0, slash);
    return dir + "/" + fileName;
}

std::string defaultModulePath()
{
    return besideExecutable(kModuleFileName);
}

bool loadModule(const std::string& path, LoadedModule& out, std::string& error)
{
    // A name without a slash would make dlopen search the library path; the
    // module is always named by its file.
    const std::string file = path.find('/') == std::string::npos ? "./" + path : path;
    void* handle = dlopen(file.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (handle == nullptr) {
        const char* why = dlerror();
        error = "cannot load module " + file + ": " + (why != nullptr ? why : "unknown error");
        return false;
    }
    dlerror();
    const auto getTable = reinterpret_cast<GetAPITableFn>(dlsym(handle, "GetAPITable"));
    if (getTable == nullptr) {
        error = "module " + file + " has no GetAPITable";
        dlclose(handle);
        return false;
    }
    const API_TABLE_ROW* table = getTable();
    if (table == nullptr) {
        error = "GetAPITable of module " + file + " yields no table";
        dlclose(handle);
        return false;
    }
    // Set only here, so a failed load leaves out as it was.
    out.handle = handle;
    out.table = table;
    return true;
}

const API_TABLE_ROW* findRow(const API_TABLE_ROW* table, const std::string& api, int version,
                             const std::string& method)
{
    for (const API_TABLE_ROW* row = table; row->api != nullptr; ++row) {
        // An incomplete row is skipped and does not end the walk, so a returned row has a handler
        // to call.
        if (row->method == nullptr || row->handler == nullptr)
            continue;
        if (row->version == version && api == row->api && method == row->method)
            return row;
    }
    return nullptr;
}

} // namespace webapi
