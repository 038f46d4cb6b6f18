#include "line_removal.h"

#include "lease_text.h"

#include <cstdint>
#include <cstring>
#include <unordered_map>

namespace orva {

namespace {

constexpr uint32_t kKept = UINT32_MAX;

// A field of a pattern that stands between two spaces of it. Wherever the
// pattern occurs in a line, such a field is a whole field of that line with
// a space on both sides, which makes it an anchor for finding the pattern.
struct Anchor {
    std::string_view field;
    size_t offset = 0; // where the field begins in the pattern
    bool found = false;
};

struct FieldStat {
    uint32_t count = 0;      // whole inner fields of the lines equal to it
    bool anchor = false;     // some pattern is looked up through it
    size_t firstSlot = 0;    // its occurrences in the table of places
    size_t nextSlot = 0;
};

// Where an inner field of a line stands.
struct Place {
    uint32_t line;
    size_t offset;
};

// Calls fn(field, offset) for every field of the text that has a space on
// both sides.
template <typename Fn>
void forEachInnerField(std::string_view text, Fn fn)
{
    size_t space = text.find(' ');
    while (space != std::string_view::npos) {
        const size_t begin = space + 1;
        const size_t next = text.find(' ', begin);
        if (next == std::string_view::npos)
            return;
        fn(text.substr(begin, next - begin), begin);
        space = next;
    }
}

} // namespace

LineRemovalPlan planLineRemovals(const std::vector<std::string_view>& lines,
                                 const std::vector<std::string_view>& patterns)
{
    std::unordered_map<std::string_view, FieldStat> stats;
    stats.reserve(patterns.size() * 4);
    for (const std::string_view pattern : patterns)
        forEachInnerField(pattern, [&](std::string_view field, size_t) { stats.emplace(field, FieldStat()); });
    for (const std::string_view line : lines) {
        forEachInnerField(line, [&](std::string_view field, size_t) {
            const auto it = stats.find(field);
            if (it != stats.end())
                ++it->second.count;
        });
    }

    // Each pattern is looked up through its rarest inner field.
    std::vector<Anchor> anchors(patterns.size());
    for (size_t k = 0; k < patterns.size(); ++k) {
        Anchor& best = anchors[k];
        uint32_t bestCount = 0;
        forEachInnerField(patterns[k], [&](std::string_view field, size_t offset) {
            const uint32_t count = stats[field].count;
            if (!best.found || count < bestCount) {
                best = {field, offset, true};
                bestCount = count;
            }
        });
        if (best.found)
            stats[best.field].anchor = true;
    }
    size_t slots = 0;
    for (auto& entry : stats) {
        if (!entry.second.anchor)
            continue;
        entry.second.firstSlot = entry.second.nextSlot = slots;
        slots += entry.second.count;
    }
    std::vector<Place> places(slots);
    for (size_t j = 0; j < lines.size(); ++j) {
        forEachInnerField(lines[j], [&](std::string_view field, size_t offset) {
            const auto it = stats.find(field);
            if (it != stats.end() && it->second.anchor)
                places[it->second.nextSlot++] = {static_cast<uint32_t>(j), offset};
        });
    }

    // removedBy[j]: the first pattern whose removal takes line j.
    std::vector<uint32_t> removedBy(lines.size(), kKept);
    LineRemovalPlan plan;
    for (size_t k = 0; k < patterns.size(); ++k) {
        const std::string_view pattern = patterns[k];
        bool found = false;
        const auto take = [&](size_t j) {
            removedBy[j] = static_cast<uint32_t>(k);
            found = true;
        };
        if (anchors[k].found) {
            const FieldStat& stat = stats[anchors[k].field];
            for (size_t s = stat.firstSlot; s < stat.firstSlot + stat.count; ++s) {
                const Place place = places[s];
                if (removedBy[place.line] != kKept || place.offset < anchors[k].offset)
                    continue;
                const std::string_view line = lines[place.line];
                const size_t begin = place.offset - anchors[k].offset;
                if (begin + pattern.size() <= line.size() &&
                    memcmp(line.data() + begin, pattern.data(), pattern.size()) == 0)
                    take(place.line);
            }
        } else {
            // A pattern of one or two fields has no anchor: every line is
            // searched.
            for (size_t j = 0; j < lines.size(); ++j) {
                if (removedBy[j] == kKept && lines[j].find(pattern) != std::string_view::npos)
                    take(j);
            }
        }
        if (!found) {
            plan.failedPattern = k;
            break;
        }
    }
    plan.removed.resize(lines.size());
    for (size_t j = 0; j < lines.size(); ++j) {
        plan.removed[j] = removedBy[j] != kKept;
        plan.removedCount += plan.removed[j] ? 1 : 0;
    }
    return plan;
}

} // namespace orva
