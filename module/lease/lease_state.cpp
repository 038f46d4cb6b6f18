#include "lease_state.h"

#include "lease_text.h"
#include "util/file_io.h"

#include <cinttypes>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

namespace orva {

namespace {

constexpr const char* kStateFile = "/etc/dhcpd/dhcpd-leases.log.state";
// A state of another version of this file never matches.
constexpr const char* kStateTag = "lease-refresh-state-1";

} // namespace

bool operator==(const LeaseRefreshState& a, const LeaseRefreshState& b)
{
    return a.leasesHash == b.leasesHash && a.logHash == b.logHash && a.hostsUsed == b.hostsUsed &&
           a.hostsHash == b.hostsHash && a.nextLimit == b.nextLimit;
}

// Eight bytes at a time, each step invertible in the word it takes and in
// the state before it: two contents that differ in one word never hash
// alike, and any other change almost never does. The words go round four
// lanes, folded into one at the end in steps of the same kind: one chain
// waited for each multiply (about 1.4 ms for the 6 MiB of a log of 100,000
// leases), four overlap. A few megabytes take well under a millisecond,
// against tens for parsing them.
uint64_t contentHash(std::string_view content)
{
    constexpr uint64_t kOdd = 0x9e3779b97f4a7c15ull;
    const auto mix = [](uint64_t& h, uint64_t word) {
        h = (h ^ word) * kOdd;
        h ^= h >> 32;
    };
    const uint64_t seed = content.size() * kOdd;
    uint64_t lanes[4] = {seed, seed + 1, seed + 2, seed + 3};
    const char* const data = content.data();
    size_t i = 0;
    for (; i + 32 <= content.size(); i += 32) {
        uint64_t words[4];
        memcpy(words, data + i, 32);
        for (int lane = 0; lane < 4; ++lane)
            mix(lanes[lane], words[lane]);
    }
    for (; i + 8 <= content.size(); i += 8) {
        uint64_t word;
        memcpy(&word, data + i, 8);
        mix(lanes[0], word);
    }
    uint64_t tail = 0;
    if (i < content.size())
        memcpy(&tail, data + i, content.size() - i);
    mix(lanes[0], tail);
    uint64_t h = lanes[0];
    for (int lane = 1; lane < 4; ++lane)
        mix(h, lanes[lane]);
    return h;
}

bool readRefreshState(LeaseRefreshState& state)
{
    std::string text;
    if (!loadFile(kStateFile, text) || text.size() > 256)
        return false;
    char tag[32];
    int hostsUsed = 0;
    int end = 0;
    const int n = sscanf(text.c_str(), "%31s %" SCNx64 " %" SCNx64 " %d %" SCNx64 " %" SCNd64 "%n", tag,
                         &state.leasesHash, &state.logHash, &hostsUsed, &state.hostsHash, &state.nextLimit, &end);
    state.hostsUsed = hostsUsed == 1;
    return n == 6 && std::string_view(tag) == kStateTag && static_cast<size_t>(end) + 1 == text.size() &&
           text[static_cast<size_t>(end)] == '\n';
}

void writeRefreshState(const LeaseRefreshState& state)
{
    char text[256];
    const int length = snprintf(text, sizeof(text), "%s %" PRIx64 " %" PRIx64 " %d %" PRIx64 " %" PRId64 "\n",
                                kStateTag, state.leasesHash, state.logHash, state.hostsUsed ? 1 : 0, state.hostsHash,
                                state.nextLimit);
    // Replaced whole, but not made durable: a state lost in a crash, or
    // left short, reads as none, and the next call refreshes in full (the
    // two flushes to disk took 3 to 20 ms of a refresh).
    const std::string real = resolvePath(kStateFile);
    if (real.empty() || length <= 0)
        return;
    const size_t slash = real.rfind('/');
    std::string tmp = real.substr(0, slash + 1) + "." + real.substr(slash + 1) + ".XXXXXX";
    const int fd = mkostemp(&tmp[0], O_CLOEXEC);
    if (fd < 0)
        return;
    const bool written = fchmod(fd, 0644) == 0 && write(fd, text, static_cast<size_t>(length)) == length;
    if (close(fd) != 0 || !written || rename(tmp.c_str(), real.c_str()) != 0)
        unlink(tmp.c_str());
}

} // namespace orva
