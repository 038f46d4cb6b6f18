// The change history's entries as the History rows reply them.
#ifndef ORVA_API_HISTORY_JSON_H
#define ORVA_API_HISTORY_JSON_H

#include "history/change_store.h"

#include <json/json.h>

namespace orva {

// The entry as "list" shows it: who, when, which row, how it ended, a
// summary and the files with what happened to each.
Json::Value changeSummaryJson(const ChangeEntry& entry);
// The entry as "get" shows it: the summary, the request, the reply, and
// per file its content before and after and their line diff.
Json::Value changeDetailJson(const ChangeEntry& entry);

} // namespace orva

#endif
