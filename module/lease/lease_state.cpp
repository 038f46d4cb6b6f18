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
// alike, and any other change almost never does. A few megabytes take about
// a millisecond, against tens for parsing them.
uint64_t contentHash(std::string_view content)
{
    constexpr uint64_t kOdd = 0x9e3779b97f4a7c15ull;
    uint64_t h = content.size() * kOdd;
    size_t i = 0;
    const auto mix = [&](uint64_t word) {
        h = (h ^ word) * kOdd;
        h ^= h >> 32;
    };
    for (; i + 8 <= content.size(); i += 8) {
        uint64_t word;
        memcpy(&word, content.data() + i, 8);
        mix(word);
    }
    uint64_t tail = 0;
    if (i < content.size())
        memcpy(&tail, content.data() + i, content.size() - i);
    mix(tail);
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
