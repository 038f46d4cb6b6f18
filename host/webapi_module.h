// Loading the module and finding the row that serves a request.
#ifndef ORVA_HOST_WEBAPI_MODULE_H
#define ORVA_HOST_WEBAPI_MODULE_H

#include "api/api_table.h"

#include <string>

namespace webapi {

// The module that stays loaded for the life of the process.
struct LoadedModule {
    void* handle = nullptr;
    const API_TABLE_ROW* table = nullptr;
};

// The file of that name in the directory of the running executable.
std::string besideExecutable(const std::string& fileName);

// libdhcpserver.so in the directory of the running executable.
std::string defaultModulePath();

// dlopen and GetAPITable. False with a message when either fails.
bool loadModule(const std::string& path, LoadedModule& out, std::string& error);

// The row whose API name, version and method match; nullptr when none does.
// The walk stops at the row whose API name is null.
const API_TABLE_ROW* findRow(const API_TABLE_ROW* table, const std::string& api, int version,
                             const std::string& method);

} // namespace webapi

#endif
