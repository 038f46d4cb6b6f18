// Calls of the stand-in core library beyond those the module declares (it
// does not use them): the stand-in's own parts and tests do.
#ifndef ORVA_STANDIN_OLIBC_STANDIN_H
#define ORVA_STANDIN_OLIBC_STANDIN_H

#include "olibc.h"

#ifdef __cplusplus
extern "C" {
#endif

// Removes every line containing text; the file is replaced whole.
// The number of lines removed (0 when none), -1 on failure.
int OLIBCFileRemoveLine(const char* path, const char* text);

// Empties the list, keeping its slots.
void OLIBCSzListRemoveAll(OLIBC_SZLIST* list);

#ifdef __cplusplus
}
#endif

#endif
