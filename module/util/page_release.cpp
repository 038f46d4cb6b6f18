#include "page_release.h"

#include <sys/mman.h>
#include <unistd.h>

#include <cstdint>

namespace orva {

const void* releasePages(const void* begin, const void* end)
{
    static const uintptr_t page = static_cast<uintptr_t>(sysconf(_SC_PAGESIZE));
    const uintptr_t from = (reinterpret_cast<uintptr_t>(begin) + page - 1) / page * page;
    const uintptr_t to = reinterpret_cast<uintptr_t>(end) / page * page;
    // A failure leaves the memory as it was: still correct, only larger.
    if (to > from)
        madvise(reinterpret_cast<void*>(from), to - from, MADV_DONTNEED);
    return to > from ? reinterpret_cast<const void*>(to) : begin;
}

} // namespace orva
