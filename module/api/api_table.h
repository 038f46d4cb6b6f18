// The table through which the framework finds the module's handlers.
#ifndef ORVA_API_API_TABLE_H
#define ORVA_API_API_TABLE_H

#include "orva_webapi.h"
#include "util/export.h"

#include <cstdint>

typedef void (*APIHandler)(ORVA::APIRequest*, ORVA::APIResponse*);

typedef struct _tag_API_TABLE_ROW {
    const char* api;
    int32_t version;
    const char* method;
    APIHandler handler;
} API_TABLE_ROW;

extern "C" {

// The rows, ended by a row whose members are all null or 0.
ORVA_EXPORT extern API_TABLE_ROW gTable[];
ORVA_EXPORT API_TABLE_ROW* GetAPITable(void);

} // extern "C"

#endif
