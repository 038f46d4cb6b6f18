// Declarations of the platform core library calls that the module uses.
// The library itself belongs to the platform; the module only relies on the
// results documented beside each call.
#ifndef ORVA_PLATFORM_OLIBC_H
#define ORVA_PLATFORM_OLIBC_H

#include <stddef.h>
#include <stdio.h>

#ifdef __cplusplus
extern "C" {
#endif

// A growable list of NUL-terminated strings.
typedef struct _tag_OLIBC_SZLIST {
    int nCount;       // items in use
    int nCapacity;    // allocated slots
    char** ppszItems; // ppszItems[0 .. nCount-1], each owned by the list
} OLIBC_SZLIST;

// One record of the platform's interface list; it begins with the name.
typedef struct _tag_OLIB_NETIF {
    char szIfName[32];
    int iType; // platform type code (0 Ethernet, 1 bond, 2 wireless, 3 VLAN, 4 bridge, 5 other)
} OLIB_NETIF;

// ---- Paths -----------------------------------------------------------------

// Resolves an absolute path of the appliance under the root directory
// (environment variable ORVA_ROOT, "/" when unset or empty) into buf.
// Yields the length of the result, or -1 when it does not fit or the path
// would leave the root (a ".." component).
int OLIBCResolvePath(const char* path, char* buf, size_t cbBuf);

// ---- Key/value and line files ----------------------------------------------

// Value of the first "key=value" line, surrounding double quotes and the line
// end stripped, cut to cbBuf-1 bytes. Yields its length; below 1 when the file
// or the key is missing.
int OLIBCFileGetKeyValue(const char* path, const char* key, char* buf, int cbBuf, int flags);

// Replaces the first line of the key, or appends one (creating the file).
// fmt receives key and value: NULL means "%s=%s\n", the quoted form is
// "%s=\"%s\"\n". The file is replaced whole. 1 on success, -1 on failure.
int OLIBCFileSetKeyValue(const char* path, const char* key, const char* value, const char* fmt);

// Copies the first line containing text (without its line end, cut to
// cbBuf-1 bytes). 1 when found, 0 when no line contains it, -1 on failure.
int OLIBCFileGetLine(const char* path, const char* text, char* buf, int cbBuf, int cbLineMax);

// Appends line, adding a line end where it lacks one, and creates a missing
// file. 1 on success, -1 on failure.
int OLIBCFileAddLine(const char* path, int flags, const char* line, int n);

// 1 when the file exists, 0 otherwise.
int OLIBCFileExist(const char* path);

// Creates a missing file (never truncates). 0 on success, -1 on failure.
int OLIBCFileTouch(const char* path);

// Delete a file. 0 when one was removed, -1 otherwise.
int OLIBCSysRemove(const char* path);
int OLIBCSysUnlink(const char* path);

// Opens a stream like fopen (close-on-exec).
FILE* OLIBCSysFopen(const char* path, const char* mode);

// ---- Programs and processes ------------------------------------------------

// Runs prog with the non-null arguments (fork and exec, never a shell) and
// waits: 0 on success, else its exit status, negative when it could not be
// started. The program's standard output goes to standard error.
int OLIBCExec(const char* prog, const char* a1, const char* a2, const char* a3, const char* a4);

// 1 while a process whose command name equals name runs, else 0.
int OLIBCIsProcAlive(const char* name);

// ---- String lists ----------------------------------------------------------

OLIBC_SZLIST* OLIBCSzListAlloc(int nInitial);
void OLIBCSzListFree(OLIBC_SZLIST* list);
// Item i, or "" when i is out of range.
const char* OLIBCSzListGet(const OLIBC_SZLIST* list, int i);

// Splits text at every delimiter character into *list (replacing its items);
// empty items are kept and a final "\n" stays in the last item. Yields the
// item count (0 for an empty text), -1 on failure. text is not changed.
int OLIBCStrSep(const char* text, const char* delims, OLIBC_SZLIST** list);

// As OLIBCStrSep, but empty items are dropped. Below 1 when there is none.
int OLIBCStrTok(const char* text, const char* delims, OLIBC_SZLIST** list);

// Strips leading and trailing white space in place; yields text.
char* OLIBCStrTrimSpace(char* text, int flags);

// ---- Network ---------------------------------------------------------------

// Fills at most count records; yields their number, below 1 when none.
int OLIBNetGetInterfaceInfo(OLIB_NETIF* recs, int count, int selector);

// The addresses of the interface as "ADDRESS/PREFIX" texts (IPv4 and IPv6),
// separated by single spaces, into buf. Yields their number (0 when it has
// none), -1 when the interface is not in the platform's list or the texts do
// not fit.
int OLIBNetGetInterfaceAddrs(const char* ifname, char* buf, size_t cbBuf);

// 1 for dotted IPv4 text, 0 otherwise.
int BlOLIBIsIpAddr(const char* text);
// 1 for valid IPv6 text, 0 otherwise.
int BlOLIBIsv6IpAddrValid(const char* text);

// Non-zero when both IPv4 addresses lie in one subnet under mask; 0 when they
// do not or any text is no IPv4 address.
int ORVANetIsSameSubnet(const char* addr, const char* other, const char* mask);

#ifdef __cplusplus
}
#endif

#endif
