#include "line_removal.h"

#include "lease_text.h"

#include <cstdint>
#include <cstring>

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
    uint32_t count = 0;   // whole inner fields of the lines equal to it
    bool anchor = false;  // some pattern is looked up through it
    size_t firstSlot = 0; // its occurrences in the table of places
    size_t nextSlot = 0;
};

// The inner fields of the patterns, in an open-addressed table: every inner
// field of every line is looked up in it, most of them in vain.
struct FieldTable {
    struct Slot {
        uint64_t hash = 0;
        std::string_view field;
        uint32_t stat = UINT32_MAX; // UINT32_MAX: empty
    };
    std::vector<Slot> slots; // a power of two of them, at most half used
    std::vector<FieldStat> stats;
};

uint64_t fieldHash(std::string_view field)
{
    uint64_t hash = 1469598103934665603ull; // FNV-1a
    for (const char c : field)
        hash = (hash ^ static_cast<unsigned char>(c)) * 1099511628211ull;
    return hash;
}

FieldTable::Slot& slotOf(FieldTable& table, std::string_view field, uint64_t hash)
{
    const size_t mask = table.slots.size() - 1;
    for (size_t i = hash & mask;; i = (i + 1) & mask) {
        FieldTable::Slot& slot = table.slots[i];
        if (slot.stat == UINT32_MAX || (slot.hash == hash && slot.field == field))
            return slot;
    }
}

FieldStat* findField(FieldTable& table, std::string_view field)
{
    const FieldTable::Slot& slot = slotOf(table, field, fieldHash(field));
    return slot.stat == UINT32_MAX ? nullptr : &table.stats[slot.stat];
}

// The stat of a field that the table holds: an inner field of a pattern.
FieldStat& patternField(FieldTable& table, std::string_view field)
{
    return table.stats[slotOf(table, field, fieldHash(field)).stat];
}

void addField(FieldTable& table, std::string_view field)
{
    const uint64_t hash = fieldHash(field);
    FieldTable::Slot& slot = slotOf(table, field, hash);
    if (slot.stat != UINT32_MAX)
        return;
    slot = {hash, field, static_cast<uint32_t>(table.stats.size())};
    table.stats.emplace_back();
}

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

// Phase 1: the inner fields of the patterns, each counted where it is a
// whole inner field of a line.
void countPatternFields(FieldTable& table, const std::vector<std::string_view>& lines,
                        const std::vector<std::string_view>& patterns)
{
    size_t innerFields = 0;
    for (const std::string_view pattern : patterns)
        forEachInnerField(pattern, [&](std::string_view, size_t) { ++innerFields; });
    size_t slots = 16;
    while (slots < 2 * innerFields)
        slots *= 2;
    table.slots.resize(slots);
    table.stats.reserve(innerFields);
    for (const std::string_view pattern : patterns)
        forEachInnerField(pattern, [&](std::string_view field, size_t) { addField(table, field); });
    for (const std::string_view line : lines) {
        forEachInnerField(line, [&](std::string_view field, size_t) {
            if (FieldStat* stat = findField(table, field))
                ++stat->count;
        });
    }
}

// Phase 2: each pattern is looked up through its rarest inner field.
std::vector<Anchor> chooseAnchors(FieldTable& table, const std::vector<std::string_view>& patterns)
{
    std::vector<Anchor> anchors(patterns.size());
    for (size_t k = 0; k < patterns.size(); ++k) {
        Anchor& best = anchors[k];
        uint32_t bestCount = 0;
        forEachInnerField(patterns[k], [&](std::string_view field, size_t offset) {
            const uint32_t count = patternField(table, field).count;
            if (!best.found || count < bestCount) {
                best = {field, offset, true};
                bestCount = count;
            }
        });
        if (best.found)
            patternField(table, best.field).anchor = true;
    }
    return anchors;
}

// Phase 3: where each anchor field stands in the lines, grouped by field.
std::vector<Place> placeAnchors(FieldTable& table, const std::vector<std::string_view>& lines)
{
    size_t places = 0;
    for (FieldStat& stat : table.stats) {
        if (!stat.anchor)
            continue;
        stat.firstSlot = stat.nextSlot = places;
        places += stat.count;
    }
    std::vector<Place> placeTable(places);
    for (size_t j = 0; j < lines.size(); ++j) {
        forEachInnerField(lines[j], [&](std::string_view field, size_t offset) {
            FieldStat* stat = findField(table, field);
            if (stat != nullptr && stat->anchor)
                placeTable[stat->nextSlot++] = {static_cast<uint32_t>(j), offset};
        });
    }
    return placeTable;
}

// Phase 4: the removals in order, each trying only the lines where its
// anchor stands (or every line, for a pattern without one).
LineRemovalPlan applyRemovals(FieldTable& table, const std::vector<std::string_view>& lines,
                              const std::vector<std::string_view>& patterns, const std::vector<Anchor>& anchors,
                              const std::vector<Place>& placeTable)
{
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
            const FieldStat& stat = patternField(table, anchors[k].field);
            for (size_t s = stat.firstSlot; s < stat.firstSlot + stat.count; ++s) {
                const Place place = placeTable[s];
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
        plan.removedCount += plan.removed[j] ? 1u : 0u;
    }
    return plan;
}

} // namespace

LineRemovalPlan planLineRemovals(const std::vector<std::string_view>& lines,
                                 const std::vector<std::string_view>& patterns)
{
    FieldTable table;
    countPatternFields(table, lines, patterns);
    const std::vector<Anchor> anchors = chooseAnchors(table, patterns);
    const std::vector<Place> placeTable = placeAnchors(table, lines);
    return applyRemovals(table, lines, patterns, anchors, placeTable);
}

} // namespace orva
