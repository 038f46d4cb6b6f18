// The extra DHCP options of an interface: request reader, fragment and store.
#include "option_entries.h"

#include "dhcp_server_conf.h"
#include "interface_pair.h"
#include "network_restart.h"
#include "revision.h"
#include "subnet_files.h"
#include "subnet_set.h"
#include "util/log.h"

#include <algorithm>

static constexpr const char* kLogUnit = "dhcp_options";

namespace orva {

namespace {

// Checked before the first entry is read, which also bounds the pairwise comparison in
// findDuplicates.
constexpr Json::ArrayIndex kMostEntries = 64;

// at(2, "value") gives "options[2].value"; an empty member names the entry itself, "options[2]".
std::string at(Json::ArrayIndex i, const char* member)
{
    return "options[" + std::to_string(i) + "]" + (*member != '\0' ? std::string(".") + member : "");
}

// The message is the path followed by the words, so callers pass a predicate such as "is not a
// list".
Problem refusal(const std::string& path, const std::string& words)
{
    return Problem{true, path, path + " " + words, "refused"};
}

// "mtu (26)" for a kind with a name, and the bare number for one without.
std::string kindText(const OptionKind& kind)
{
    if (*kind.name == '\0')
        return std::to_string(kind.number);
    return std::string(kind.name) + " (" + std::to_string(kind.number) + ")";
}

// The kind an entry's "option" names; nullptr with the problem's words.
const OptionKind* kindOfMember(const Json::Value& option, std::string& words)
{
    if (option.isIntegral() && !option.isBool()) {
        const Json::LargestInt n = option.asLargestInt();
        // The range is tested on the wide integer before the cast, so 4294967322 cannot be cut
        // down to 26. From 1 to 254 optionKindOf finds a kind for each number, with or without a
        // name.
        if (const OptionKind* kind = n >= 1 && n <= 254 ? optionKindOf(static_cast<int>(n)) : nullptr)
            return kind;
        words = "is not an option number from 1 to 254";
        return nullptr;
    }
    if (option.isString()) {
        if (const OptionKind* kind = optionKindNamed(option.asString()))
            return kind;
        words = "is not an option name that this server knows; give the option's number";
        return nullptr;
    }
    words = "is not an option name or number";
    return nullptr;
}

// The subnet an entry names: absent -1; else an ordinary subnet of ifname.
bool readSubnet(const Json::Value& entry, const std::vector<int>& stored, int& subnet)
{
    static constexpr char kKey[] = "subnet";
    // sizeof counts the terminating zero of the key, which find must not compare, hence the minus
    // one.
    const Json::Value* v = entry.find(kKey, kKey + sizeof kKey - 1);
    if (v == nullptr || v->isNull()) {
        subnet = -1;
        return true;
    }
    // The upper bound makes the asInt below fit; whether the subnet exists is decided by the list
    // of stored indexes.
    if (!v->isIntegral() || v->isBool() || v->asLargestInt() < 0 || v->asLargestInt() > 1000)
        return false;
    subnet = v->asInt();
    return std::find(stored.begin(), stored.end(), subnet) != stored.end();
}

// Compares each entry with the earlier ones. The entries hold only what passed its own checks, so
// places maps them back to the request: when options[0] was refused, entries[0] is options[1]. The
// same option for two different subnets is no conflict, and an entry is reported once, at its
// first conflict.
void findDuplicates(const std::vector<OptionEntry>& entries, const std::vector<Json::ArrayIndex>& places,
                    std::vector<Problem>& problems)
{
    for (size_t i = 0; i < entries.size(); ++i) {
        for (size_t j = 0; j < i; ++j) {
            if (entries[j].number != entries[i].number)
                continue;
            const std::string path = at(places[i], "option");
            if (entries[j].subnet == entries[i].subnet) {
                problems.push_back(
                    refusal(path, "is given twice for the same place (options[" + std::to_string(places[j]) + "])"));
                break;
            }
            // Here the two places differ, so one of them being -1 means the option stands both for
            // the interface and for one of its subnets.
            if (entries[j].subnet == -1 || entries[i].subnet == -1) {
                problems.push_back(refusal(path, "is given for the whole interface and for one subnet (options[" +
                                                     std::to_string(places[j]) + "]): give it for each subnet"));
                break;
            }
        }
    }
}

} // namespace

std::string optionsConfPath(const std::string& ifname)
{
    return std::string(DHCPD_CONF_DIR "/options-") + ifname + ".conf";
}

std::string optionsInfoPath(const std::string& ifname)
{
    return std::string(DHCPD_CONF_DIR "/options-") + ifname + ".info";
}

// Goes on after a bad entry, so that one reply lists the problems of the whole request. Entries
// found to be duplicates stay in out, therefore the caller must look at the returned problems
// before it stores them.
std::vector<Problem> readOptionEntries(const Json::Value& params, const std::string& ifname,
                                       std::vector<OptionEntry>& out)
{
    out.clear();
    std::vector<Problem> problems;
    static constexpr char kKey[] = "options";
    // The type is tested first because find accepts no arrays or plain values.
    const Json::Value* list = params.isObject() ? params.find(kKey, kKey + sizeof kKey - 1) : nullptr;
    if (list == nullptr)
        return problems;
    if (!list->isArray()) {
        problems.push_back(refusal("options", "is not a list"));
        return problems;
    }
    if (list->size() > kMostEntries) {
        problems.push_back(refusal("options", "holds more than " + std::to_string(kMostEntries) + " entries"));
        return problems;
    }
    const std::vector<int> stored = storedOrdinaryIndexes(ifname);
    std::vector<Json::ArrayIndex> places;
    for (Json::ArrayIndex i = 0; i < list->size(); ++i) {
        const Json::Value& e = (*list)[i];
        if (!e.isObject()) {
            problems.push_back(refusal(at(i, ""), "is not an object"));
            continue;
        }
        std::string words;
        // A missing member reads as null from the const value, which kindOfMember answers with "is
        // not an option name or number".
        const OptionKind* kind = kindOfMember(e["option"], words);
        if (kind == nullptr) {
            problems.push_back(refusal(at(i, "option"), words));
            continue;
        }
        // An owned option is refused before its subnet and value are looked at.
        if (*kind->owner != '\0') {
            problems.push_back(
                refusal(at(i, "option"), kindText(*kind) + " is set by " + kind->owner + "; change it there"));
            continue;
        }
        OptionEntry entry;
        entry.number = kind->number;
        // The subnet and the value are both checked before the entry is dropped, so a wrong subnet
        // does not hide a wrong value.
        bool good = true;
        if (!readSubnet(e, stored, entry.subnet)) {
            problems.push_back(refusal(at(i, "subnet"), "is not the index of a subnet of " + ifname));
            good = false;
        } else if (entry.subnet >= 0 && kind->number == 119) {
            problems.push_back(refusal(at(i, "subnet"), "is given, but a subnet's search list is its domain; "
                                                        "give domain-search for the whole interface"));
            good = false;
        }
        if (std::optional<std::string> bad = optionValueProblem(*kind, e["value"])) {
            const std::string path = at(i, "value");
            // Words that start with "[" point inside the value: "[1].gateway is not an IPv4
            // address" gives the path "options[0].value[1].gateway", cut at the first space, and
            // is joined to the path without a space.
            if ((*bad)[0] == '[')
                problems.push_back(Problem{true, path + bad->substr(0, bad->find(' ')), path + *bad, "refused"});
            else
                problems.push_back(refusal(path, *bad));
            good = false;
        }
        if (!good)
            continue;
        entry.value = e["value"];
        out.push_back(entry);
        // Must grow together with out, since findDuplicates indexes both by the same number.
        places.push_back(i);
    }
    findDuplicates(out, places, problems);
    return problems;
}

Json::Value optionEntryJson(const OptionEntry& entry)
{
    const OptionKind* kind = optionKindOf(entry.number);
    Json::Value out(Json::objectValue);
    if (kind != nullptr && *kind->name != '\0')
        out["option"] = kind->name;
    else
        out["option"] = entry.number;
    out["number"] = entry.number;
    out["value"] = entry.value;
    if (entry.subnet >= 0)
        out["subnet"] = entry.subnet;
    return out;
}

// Values are written without a check, so the entries must have passed readOptionEntries or
// parseOptionFragment; those checks keep line breaks and stray quotes out of the fragment.
std::string formatOptionFragment(const std::string& ifname, const std::vector<OptionEntry>& entries)
{
    std::string text;
    for (const OptionEntry& e : entries) {
        const OptionKind* kind = optionKindOf(e.number);
        if (kind == nullptr)
            continue;
        text += "dhcp-option=tag:" + ifname + ",";
        // dnsmasq applies the line only when all its tags are set, so the second tag narrows the
        // option from the interface to one subnet.
        if (e.subnet >= 0)
            text += "tag:" + ordinaryTag(ifname.c_str(), e.subnet) + ",";
        text += std::to_string(e.number) + "," + optionValueText(*kind, e.value) + "\n";
    }
    return text;
}

std::vector<OptionEntry> parseOptionFragment(const std::string& text, const std::string& ifname)
{
    std::vector<OptionEntry> entries;
    // The comma belongs to the head: without it, eth0 would also take the lines that start with
    // "tag:eth01".
    const std::string head = "dhcp-option=tag:" + ifname + ",";
    size_t start = 0;
    while (start < text.size()) {
        // A last line without a line break is still read.
        size_t end = text.find('\n', start);
        if (end == std::string::npos)
            end = text.size();
        std::string line = text.substr(start, end - start);
        start = end + 1;
        if (line.compare(0, head.size(), head) != 0)
            continue;
        line.erase(0, head.size());
        OptionEntry entry;
        // For eth0 the rest "tag:eth01,26,1400" gives the tag "eth01" and from it the index 1. A
        // tag equal to the interface name has no index and is passed over.
        if (line.compare(0, 4, "tag:") == 0) {
            const size_t comma = line.find(',');
            const std::string tag = line.substr(4, comma == std::string::npos ? std::string::npos : comma - 4);
            if (comma == std::string::npos || tag.size() <= ifname.size() || tag.compare(0, ifname.size(), ifname))
                continue;
            const std::string index = tag.substr(ifname.size());
            // At most four digits, which keeps std::stoi from throwing on an overflow.
            if (index.size() > 4 || index.find_first_not_of("0123456789") != std::string::npos)
                continue;
            entry.subnet = std::stoi(index);
            // Leaves "26,1400", the same form that a line for the whole interface has at this
            // point.
            line.erase(0, comma + 1);
        }
        const size_t comma = line.find(',');
        const std::string number = line.substr(0, comma);
        // Tested before std::stoi, which throws when it finds no digits.
        if (comma == std::string::npos || number.empty() || number.size() > 3 ||
            number.find_first_not_of("0123456789") != std::string::npos)
            continue;
        const OptionKind* kind = optionKindOf(std::stoi(number));
        if (kind == nullptr)
            continue;
        // The stored text goes through the same value check as a request, so an edited line with a
        // bad value is not returned.
        const std::optional<Json::Value> value = optionValueOfText(*kind, line.substr(comma + 1));
        if (!value)
            continue;
        entry.number = kind->number;
        entry.value = *value;
        entries.push_back(entry);
    }
    return entries;
}

std::vector<OptionEntry> readStoredOptions(const std::string& ifname)
{
    const std::optional<std::string> text = readConfFile(optionsConfPath(ifname));
    if (!text)
        return {};
    return parseOptionFragment(*text, ifname);
}

Outcome storeOptions(const std::string& ifname, const std::vector<OptionEntry>& entries,
                     const std::optional<std::string>& revision)
{
    return storeInterfacePair(
        Revised::Options, ifname, revision, {optionsConfPath(ifname), optionsInfoPath(ifname)},
        [&]() -> std::optional<PairContent> {
            // An empty list yields no content instead of an empty fragment, which keeps the rule
            // that no entries means no pair.
            if (entries.empty())
                return std::nullopt;
            return PairContent{formatOptionFragment(ifname, entries), true};
        },
        [&](const std::string& path) {
            // The log names the file that failed, the reply only the interface.
            LOG_ERROR("Cannot write [%s]", path.c_str());
            return operationFailed("cannot write the DHCP options of " + ifname);
        });
}

} // namespace orva
