// Giving back memory that a long pass has finished reading, while its owner
// (a string, a vector) still holds it: a large client list builds its reply
// tree while the lease log's text and records are alive, and without this
// they would add their whole size to the call's peak.
#ifndef ORVA_UTIL_PAGE_RELEASE_H
#define ORVA_UTIL_PAGE_RELEASE_H

#include <cstddef>

namespace orva {

// Hands the whole pages inside [begin, end) back to the system. The bytes
// there read as zero afterwards, so the caller must not read them again;
// the owner may still free the memory as usual (the allocator's own data
// lies outside the block it handed out). Does nothing for less than a page.
// Yields the start of the page that holds end: where a later release of
// the same block goes on from.
const void* releasePages(const void* begin, const void* end);

// Releases a block's pages in steps as a pass moves through it front to
// back: each step is at least kStep bytes, so that a small block is never
// touched and a large one costs a few system calls.
class PageReleaser {
public:
    static constexpr size_t kStep = size_t(1) << 20;

    explicit PageReleaser(const void* begin) : released_(static_cast<const char*>(begin)) {}

    // Everything before done has been read for the last time.
    void doneBefore(const void* done)
    {
        const char* to = static_cast<const char*>(done);
        if (to > released_ && static_cast<size_t>(to - released_) >= kStep) {
            released_ = static_cast<const char*>(releasePages(released_, to));
        }
    }

private:
    const char* released_;
};

} // namespace orva

#endif
