// Growable string lists and splitting.
#include "olibc_standin.h"

#include <cctype>
#include <cstdlib>
#include <cstring>

namespace {

// Keeps lists that own both the pointer array and each separately allocated string in it, and
// fills them by splitting text. Capacity grows by doubling and is tracked apart from the count, so
// a list can be emptied and refilled without a new array. The split calls create a list when
// handed a null one, and the caller releases it with OLIBCSzListFree.
bool reserve(OLIBC_SZLIST* list, int wanted)
{
    if (wanted <= list->nCapacity)
        return true;
    int capacity = list->nCapacity > 0 ? list->nCapacity : 8;
    while (capacity < wanted)
        capacity *= 2;
    // The result goes to a separate pointer, so after a failure the list still owns its old array.
    void* items = realloc(list->ppszItems, static_cast<size_t>(capacity) * sizeof(char*));
    if (items == nullptr)
        return false;
    list->ppszItems = static_cast<char**>(items);
    list->nCapacity = capacity;
    return true;
}

// "a,,b" split at "," gives three items with keepEmpty and two without; an empty text gives none
// either way. After a failure partway, the list holds the items made so far and still has to be
// freed.
int split(const char* text, const char* delims, OLIBC_SZLIST** listp, bool keepEmpty)
{
    if (text == nullptr || delims == nullptr || listp == nullptr)
        return -1;
    if (*listp == nullptr && (*listp = OLIBCSzListAlloc(16)) == nullptr)
        return -1;
    OLIBC_SZLIST* list = *listp;
    // The old items are freed before text is read, so text must not point into this list.
    OLIBCSzListRemoveAll(list);
    if (*text == '\0')
        return 0;
    const char* start = text;
    while (true) {
        const size_t len = strcspn(start, delims);
        if (keepEmpty || len > 0) {
            if (!reserve(list, list->nCount + 1))
                return -1;
            char* item = static_cast<char*>(malloc(len + 1));
            if (item == nullptr)
                return -1;
            memcpy(item, start, len);
            item[len] = '\0';
            list->ppszItems[list->nCount++] = item;
        }
        if (start[len] == '\0')
            break;
        start += len + 1;
    }
    return list->nCount;
}

} // namespace

extern "C" OLIBC_SZLIST* OLIBCSzListAlloc(int nInitial)
{
    // The zeroed record matters: reserve then passes realloc a null array, which acts as malloc.
    OLIBC_SZLIST* list = static_cast<OLIBC_SZLIST*>(calloc(1, sizeof(OLIBC_SZLIST)));
    if (list == nullptr)
        return nullptr;
    if (nInitial > 0 && !reserve(list, nInitial)) {
        free(list);
        return nullptr;
    }
    return list;
}

extern "C" void OLIBCSzListRemoveAll(OLIBC_SZLIST* list)
{
    if (list == nullptr)
        return;
    for (int i = 0; i < list->nCount; ++i)
        free(list->ppszItems[i]);
    list->nCount = 0;
}

extern "C" void OLIBCSzListFree(OLIBC_SZLIST* list)
{
    if (list == nullptr)
        return;
    OLIBCSzListRemoveAll(list);
    free(list->ppszItems);
    free(list);
}

// The list keeps ownership, so the pointer holds only until the items are removed or the list is
// freed. An index out of range reads like an empty item.
extern "C" const char* OLIBCSzListGet(const OLIBC_SZLIST* list, int i)
{
    if (list == nullptr || i < 0 || i >= list->nCount)
        return "";
    return list->ppszItems[i];
}

extern "C" int OLIBCStrSep(const char* text, const char* delims, OLIBC_SZLIST** list)
{
    return split(text, delims, list, true);
}

extern "C" int OLIBCStrTok(const char* text, const char* delims, OLIBC_SZLIST** list)
{
    return split(text, delims, list, false);
}

extern "C" char* OLIBCStrTrimSpace(char* text, int flags)
{
    (void)flags;
    if (text == nullptr)
        return nullptr;
    char* start = text;
    while (*start != '\0' && isspace(static_cast<unsigned char>(*start)))
        ++start;
    size_t len = strlen(start);
    while (len > 0 && isspace(static_cast<unsigned char>(start[len - 1])))
        --len;
    // Source and target overlap when leading blanks are dropped, hence memmove. For "  ab " start
    // is 2 past text and len is 2, leaving "ab".
    memmove(text, start, len);
    text[len] = '\0';
    return text;
}
