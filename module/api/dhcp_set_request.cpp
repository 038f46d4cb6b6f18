#include "dhcp_set_request.h"

#include "conf/activation.h"
#include "conf/dhcp_server_conf.h"
#include "conf/dnsmasq_values.h"
#include "conf/server_setting_table.h"
#include "conf/subnet_files.h"
#include "conf/subnet_members.h"
#include "request_params.h"
#include "request_reader.h"

namespace orva {

namespace {

constexpr IfnamePolicy kIfname{true, true, {"no interface name!", "WRONG interface name!"}, false};

// A missing address reads as empty, which an ordinary entry may not be.
std::vector<MemberRule<SubnetEntry>> entryMemberRules()
{
    std::vector<MemberRule<SubnetEntry>> rules = {
        {"activated", &SubnetEntry::activated, Presence::Optional, {""}, {".activated is not a boolean"}},
        {"pxe", &SubnetEntry::pxe, Presence::Optional, {""}, {".pxe is not a boolean"}},
    };
    for (const SubnetAddressMember& m : kSubnetAddressMembers)
        rules.push_back({m.key, m.field, Presence::Optional, {""}, {m.wrongType}});
    return rules;
}

const std::vector<MemberRule<SubnetEntry>> kEntryMembers = entryMemberRules();

bool isNotEmpty(const std::string& text)
{
    return !text.empty();
}

constexpr Refusal kEmptyMember{"subnet cannot have empty member", "Subnet cannot have empty member"};

// The address members' value checks, one stage at a time: line breaks, then
// empty members (named by no text), then what dnsmasq takes.
enum class EntryStage { LineBreak, Present, Dnsmasq };

std::vector<ValueRule<SubnetEntry>> entryValueRules(EntryStage stage)
{
    std::vector<ValueRule<SubnetEntry>> rules;
    for (const SubnetAddressMember& m : kSubnetAddressMembers) {
        switch (stage) {
        case EntryStage::LineBreak:
            rules.push_back({m.field, hasNoLineBreak, {m.lineBreak}, false, m.key});
            break;
        case EntryStage::Present:
            rules.push_back({m.field, isNotEmpty, kEmptyMember});
            break;
        case EntryStage::Dnsmasq:
            // dnsmasq refuses its whole configuration, and so stops serving
            // every interface, for one line it cannot parse.
            rules.push_back({m.field, m.accepts, {m.invalid}, false, m.key});
            break;
        }
    }
    return rules;
}

const std::vector<ValueRule<SubnetEntry>> kEntryLineValues = entryValueRules(EntryStage::LineBreak);
const std::vector<ValueRule<SubnetEntry>> kEntryPresentValues = entryValueRules(EntryStage::Present);
const std::vector<ValueRule<SubnetEntry>> kEntryDnsmasqValues = entryValueRules(EntryStage::Dnsmasq);

std::string entryName(size_t index)
{
    return "subnetData[" + std::to_string(index) + "]";
}

// The refusal of the first problem, logged as its text.
Outcome firstOf(const std::vector<Problem>& problems)
{
    if (problems.empty())
        return std::nullopt;
    return refuseAt(problems.front().path, problems.front().desc);
}

Outcome readSubnetEntries(const Json::Value& params, ServerSettings& out)
{
    // A null list is read as an empty one.
    const Json::Value* list = findMember(params, "subnetData");
    if (list == nullptr || list->isNull())
        return std::nullopt;
    if (!list->isArray())
        return refuseAt("subnetData", "subnetData is not an array");
    if (list->size() > kMaxSubnetsPerInterface)
        return refuseAt("subnetData", "subnetData holds more than " + std::to_string(kMaxSubnetsPerInterface) +
                                          " subnets, the most one interface may have");
    for (Json::ArrayIndex i = 0; i < list->size(); ++i) {
        const Json::Value& value = (*list)[i];
        if (!value.isObject())
            return refuseAt(entryName(i), entryName(i) + " is not an object");
        SubnetEntry entry;
        if (Outcome refused = readMembers(value, kEntryMembers, entry, entryName(i)))
            return refused;
        out.subnets.push_back(entry);
    }
    return std::nullopt;
}

// The gateway, then the start, then the end address of every entry, the PXE
// entry's included, up to the first that clashes.
bool clashesWithApSubnet(const std::vector<SubnetEntry>& subnets)
{
    for (const SubnetEntry& entry : subnets) {
        const char* netmask = entry.netmask.c_str();
        if (isSameApSubnet(entry.gateway.c_str(), netmask) != 0 ||
            isSameApSubnet(entry.startip.c_str(), netmask) != 0 || isSameApSubnet(entry.endip.c_str(), netmask) != 0)
            return true;
    }
    return false;
}

Outcome checkSubnetCount(const ServerSettings& settings)
{
    if (settings.subnets.empty())
        return badRequest("no subnet found", "No subnet found");
    return std::nullopt;
}

// The checks of every entry's values in one table, in entry order; the PXE
// entry only where it is stored. A named refusal starts with the entry's name.
Outcome checkEntries(const ServerSettings& settings, const std::vector<ValueRule<SubnetEntry>>& rules, bool pxeToo,
                     bool named)
{
    for (size_t i = 0; i < settings.subnets.size(); ++i) {
        if (settings.subnets[i].pxe && !pxeToo)
            continue;
        if (Outcome refused = checkValues(settings.subnets[i], rules, named ? entryName(i) : std::string()))
            return refused;
    }
    return std::nullopt;
}

Outcome checkDnsmasqValues(const ServerSettings& settings, bool shared)
{
    // The name is the value of "interface=" and the start of every tag: a
    // comma would split both, a double quote opens a quoted text.
    if (settings.ifname.find_first_of(",\"") != std::string::npos)
        return badRequest("interface name cannot be used in a dnsmasq line");
    if (Outcome refused = shared ? firstOf(sharedValueProblems(settings)) : std::nullopt)
        return refused;
    for (size_t i = 0; i < settings.subnets.size(); ++i) {
        const SubnetEntry& entry = settings.subnets[i];
        if (entry.pxe)
            continue;
        if (Outcome refused = checkValues(entry, kEntryDnsmasqValues, entryName(i)))
            return refused;
        if (!isRangeInOneSubnet(entry.startip, entry.endip, entry.netmask))
            return refuseAt(entryName(i),
                            entryName(i) + ": startip to endip is no range within one subnet of netmask");
    }
    return std::nullopt;
}

// The checks that follow the interface and access-point tests, in the order
// in which their faults are reported; shared false leaves out those of the
// interface-wide members.
Outcome checkSettings(const ServerSettings& settings, bool shared)
{
    // A longer name would be cut in the records and so name other files than
    // the walks over the interface's subnets look at.
    if (settings.ifname.size() >= DHCP_IFNAME_LEN)
        return badRequest("interface name too long");
    if (Outcome refused = checkSubnetCount(settings))
        return refused;
    if (Outcome refused = shared ? firstOf(sharedLineProblems(settings)) : std::nullopt)
        return refused;
    if (Outcome refused = checkEntries(settings, kEntryLineValues, true, true))
        return refused;
    if (Outcome refused = checkEntries(settings, kEntryPresentValues, false, false))
        return refused;
    return checkDnsmasqValues(settings, shared);
}

} // namespace

std::vector<Problem> sharedTypeProblems(const Json::Value& params, ServerSettings& out, int version)
{
    std::vector<Problem> problems;
    for (const auto& row : serverSettingRows(version))
        if (std::optional<Problem> p = takeSetting(row, params, out, false))
            problems.push_back(*p);
    return problems;
}

std::vector<Problem> sharedLineProblems(const ServerSettings& settings)
{
    std::vector<Problem> problems;
    for (const auto& row : serverSettingRows(settings.version)) {
        const auto* text = std::get_if<std::string ServerSettings::*>(&row.field);
        if (text != nullptr && !hasNoLineBreak(settings.**text))
            problems.push_back(
                Problem{true, row.name, std::string(row.name) + " holds a line break or NUL", "refused"});
    }
    return problems;
}

std::vector<Problem> sharedValueProblems(const ServerSettings& settings)
{
    std::vector<Problem> problems;
    const auto& rows = serverSettingRows(settings.version);
    for (const auto& row : rows)
        if (std::optional<Problem> p = settingBoundsProblem(row, settings))
            problems.push_back(*p);
    for (const auto& row : rows)
        if (std::optional<Problem> p = settingCheckProblem(row, settings))
            problems.push_back(*p);
    return problems;
}

Outcome readSetRequest(const Json::Value& params, ServerSettings& out, int version, bool sharedChecked)
{
    out = settingDefaults(serverSettingRows(version));
    out.version = version;
    if (Outcome refused = readIfname(params, kIfname, out.ifname))
        return refused;
    const std::vector<Problem> typeProblems = sharedTypeProblems(params, out, version);
    if (Outcome refused = sharedChecked ? std::nullopt : firstOf(typeProblems))
        return refused;
    // Whatever else a request for an unknown interface holds, that is its
    // refusal, so nothing more is checked.
    if (!isIfnameExist(out.ifname.c_str()))
        return refuseAt("ifname", "ifname not exist");
    if (Outcome refused = readSubnetEntries(params, out))
        return refused;
    if (clashesWithApSubnet(out.subnets))
        return badRequest("isSameApSubnet");
    if (Outcome refused = checkSettings(out, !sharedChecked))
        return refused;
    return readRevision(params, out.revision);
}

} // namespace orva
