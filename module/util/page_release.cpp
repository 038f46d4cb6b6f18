#include "page_release.h"

#include <sys/mman.h>
#include <unistd.h>

#include <cstdint>

namespace orva {

const void* releasePages(const void* begin, const void* end)
{
    static const uintptr_t page = static_cast<uintptr_t>(sysconf(_SC_PAGESIZE));
    const char* const first = static_cast<const char*>(begin);
    const char* const last = static_cast<const char*>(end);
    // The bytes before the first whole page and after the last one.
    const uintptr_t head = (page - reinterpret_cast<uintptr_t>(first) % page) % page;
    const uintptr_t tail = reinterpret_cast<uintptr_t>(last) % page;
    if (last <= first || static_cast<uintptr_t>(last - first) <= head + tail)
        return begin;
    const char* const from = first + head;
    const char* const to = last - tail;
    // A failure leaves the memory as it was: still correct, only larger.
    madvise(const_cast<char*>(from), static_cast<size_t>(to - from), MADV_DONTNEED);
    return to;
}

} // namespace orva
