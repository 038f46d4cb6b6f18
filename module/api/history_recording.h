// The change history's recorder: each API table row of a method that
// changes configuration calls its handler through Recorded<Handler>, which
// records the call (who, when, which row, the files it changed with their
// content before and after, the reply) in the history database.
//
// Order: a call's files are recorded as "pending" before the journal of its
// change is written, in a transaction of their own, and the entry is marked
// "done" or "failed" with the reply once the call ends. When the history
// cannot be written (a full disk, a damaged or locked database) the change
// is refused with 4300 and no file changes: an appliance whose audit trail
// cannot be kept must not change unrecorded, and the refusal is one the
// administrator sees at once, where a change made silently past its record
// would never be seen. A call killed between its change and the end of its
// record leaves a pending entry; the next recorded change marks it
// "interrupted" and says whether its files took effect (the journal rolls a
// killed change forward).
#ifndef ORVA_API_HISTORY_RECORDING_H
#define ORVA_API_HISTORY_RECORDING_H

#include "api_table.h"
#include "orva_webapi.h"

#include <string>

namespace orva {

// Runs handler as the recorded call of the row whose handler is self.
void runRecorded(ORVA::APIRequest* request, ORVA::APIResponse* response, APIHandler handler, APIHandler self);

// The real path of the history database; "" when it has none.
std::string historyDatabaseFile();

} // namespace orva

template <APIHandler Handler>
void Recorded(ORVA::APIRequest* request, ORVA::APIResponse* response)
{
    orva::runRecorded(request, response, Handler, &Recorded<Handler>);
}

#endif
