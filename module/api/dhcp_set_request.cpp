#include "dhcp_set_request.h"

#include "conf/activation.h"
#include "conf/dhcp_server_conf.h"
#include "conf/dnsmasq_values.h"
#include "conf/subnet_files.h"
#include "request_params.h"
#include "request_reader.h"

namespace orva {

namespace {

constexpr IfnamePolicy kIfname{true, true, {"no interface name!", "WRONG interface name!"}, false};

const MemberRule<ServerSettings> kSharedMembers[] = {
    {"enable", &ServerSettings::enable, Presence::Optional, {""}, {"enable is not a boolean"}},
    {"pdns", &ServerSettings::pdns, Presence::Required, {"no pdns parameter"}, {"pdns is not a string"}},
    {"sdns", &ServerSettings::sdns, Presence::Optional, {""}, {"sdns is not a string"}},
    {"leasetime", &ServerSettings::leaseMinutes, Presence::Optional, {""}, {"leasetime is not an int"}},
    {"domain", &ServerSettings::domain, Presence::Optional, {""}, {"domain is not a string"}},
};

// A missing address reads as empty, which an ordinary entry may not be.
const MemberRule<SubnetEntry> kEntryMembers[] = {
    {"activated", &SubnetEntry::activated, Presence::Optional, {""}, {".activated is not a boolean"}},
    {"pxe", &SubnetEntry::pxe, Presence::Optional, {""}, {".pxe is not a boolean"}},
    {"startip", &SubnetEntry::startip, Presence::Optional, {""}, {".startip is not a string"}},
    {"endip", &SubnetEntry::endip, Presence::Optional, {""}, {".endip is not a string"}},
    {"netmask", &SubnetEntry::netmask, Presence::Optional, {""}, {".netmask is not a string"}},
    {"gateway", &SubnetEntry::gateway, Presence::Optional, {""}, {".gateway is not a string"}},
};

const ValueRule<ServerSettings> kSharedLineValues[] = {
    {&ServerSettings::pdns, hasNoLineBreak, {"pdns holds a line break or NUL"}},
    {&ServerSettings::sdns, hasNoLineBreak, {"sdns holds a line break or NUL"}},
    {&ServerSettings::domain, hasNoLineBreak, {"domain holds a line break or NUL"}},
};

const ValueRule<SubnetEntry> kEntryLineValues[] = {
    {&SubnetEntry::startip, hasNoLineBreak, {".startip holds a line break or NUL"}},
    {&SubnetEntry::endip, hasNoLineBreak, {".endip holds a line break or NUL"}},
    {&SubnetEntry::netmask, hasNoLineBreak, {".netmask holds a line break or NUL"}},
    {&SubnetEntry::gateway, hasNoLineBreak, {".gateway holds a line break or NUL"}},
};

bool isNotEmpty(const std::string& text)
{
    return !text.empty();
}

constexpr Refusal kEmptyMember{"subnet cannot have empty member", "Subnet cannot have empty member"};

const ValueRule<SubnetEntry> kEntryPresentValues[] = {
    {&SubnetEntry::startip, isNotEmpty, kEmptyMember},
    {&SubnetEntry::endip, isNotEmpty, kEmptyMember},
    {&SubnetEntry::netmask, isNotEmpty, kEmptyMember},
    {&SubnetEntry::gateway, isNotEmpty, kEmptyMember},
};

// dnsmasq refuses its whole configuration, and so stops serving every
// interface, for one line it cannot parse.
const ValueRule<ServerSettings> kSharedDnsmasqValues[] = {
    {&ServerSettings::pdns, isIPv4Text, {"pdns is not an IPv4 address"}},
    {&ServerSettings::sdns, isIPv4Text, {"sdns is not an IPv4 address"}, true},
    {&ServerSettings::domain, isDnsmasqDomain, {"domain is not a valid domain name"}, true},
};

const ValueRule<SubnetEntry> kEntryDnsmasqValues[] = {
    {&SubnetEntry::startip, isIPv4Text, {".startip is not an IPv4 address"}},
    {&SubnetEntry::endip, isIPv4Text, {".endip is not an IPv4 address"}},
    {&SubnetEntry::netmask, isNetmaskText, {".netmask is not a netmask"}},
    {&SubnetEntry::gateway, isIPv4Text, {".gateway is not an IPv4 address"}},
};

std::string entryName(size_t index)
{
    return "subnetData[" + std::to_string(index) + "]";
}

Outcome readSubnetEntries(const Json::Value& params, ServerSettings& out)
{
    // A null list is read as an empty one.
    const Json::Value* list = findMember(params, "subnetData");
    if (list == nullptr || list->isNull())
        return std::nullopt;
    if (!list->isArray())
        return badRequest("subnetData is not an array");
    if (list->size() > kMaxSubnetsPerInterface)
        return badRequest("subnetData holds more than " + std::to_string(kMaxSubnetsPerInterface) +
                          " subnets, the most one interface may have");
    for (Json::ArrayIndex i = 0; i < list->size(); ++i) {
        const Json::Value& value = (*list)[i];
        if (!value.isObject())
            return badRequest(entryName(i) + " is not an object");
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
template <size_t N>
Outcome checkEntries(const ServerSettings& settings, const ValueRule<SubnetEntry> (&rules)[N], bool pxeToo,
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

Outcome checkDnsmasqValues(const ServerSettings& settings)
{
    // The name is the value of "interface=" and the start of every tag: a
    // comma would split both, a double quote opens a quoted text.
    if (settings.ifname.find_first_of(",\"") != std::string::npos)
        return badRequest("interface name cannot be used in a dnsmasq line");
    if (!isStorableLeaseMinutes(settings.leaseMinutes))
        return badRequest("leasetime must be 0 to 35791394 minutes");
    if (Outcome refused = checkValues(settings, kSharedDnsmasqValues))
        return refused;
    for (size_t i = 0; i < settings.subnets.size(); ++i) {
        const SubnetEntry& entry = settings.subnets[i];
        if (entry.pxe)
            continue;
        if (Outcome refused = checkValues(entry, kEntryDnsmasqValues, entryName(i)))
            return refused;
        if (!isRangeInOneSubnet(entry.startip, entry.endip, entry.netmask))
            return badRequest(entryName(i) + ": startip to endip is no range within one subnet of netmask");
    }
    return std::nullopt;
}

// The checks that follow the interface and access-point tests, in the order
// in which their faults are reported.
Outcome checkSettings(const ServerSettings& settings)
{
    // A longer name would be cut in the records and so name other files than
    // the walks over the interface's subnets look at.
    if (settings.ifname.size() >= DHCP_IFNAME_LEN)
        return badRequest("interface name too long");
    if (Outcome refused = checkSubnetCount(settings))
        return refused;
    if (Outcome refused = checkValues(settings, kSharedLineValues))
        return refused;
    if (Outcome refused = checkEntries(settings, kEntryLineValues, true, true))
        return refused;
    if (Outcome refused = checkEntries(settings, kEntryPresentValues, false, false))
        return refused;
    return checkDnsmasqValues(settings);
}

} // namespace

Outcome readSharedMembers(const Json::Value& params, ServerSettings& out)
{
    if (Outcome refused = readMembers(params, kSharedMembers, out))
        return refused;
    if (Outcome refused = checkValues(out, kSharedLineValues))
        return refused;
    if (!isStorableLeaseMinutes(out.leaseMinutes))
        return badRequest("leasetime must be 0 to 35791394 minutes");
    return checkValues(out, kSharedDnsmasqValues);
}

Outcome readSetRequest(const Json::Value& params, ServerSettings& out)
{
    if (Outcome refused = readIfname(params, kIfname, out.ifname))
        return refused;
    if (Outcome refused = readMembers(params, kSharedMembers, out))
        return refused;
    // Whatever else a request for an unknown interface holds, that is its
    // refusal, so nothing more is checked.
    if (!isIfnameExist(out.ifname.c_str()))
        return badRequest("ifname not exist");
    if (Outcome refused = readSubnetEntries(params, out))
        return refused;
    if (clashesWithApSubnet(out.subnets))
        return badRequest("isSameApSubnet");
    if (Outcome refused = checkSettings(out))
        return refused;
    return readRevision(params, out.revision);
}

} // namespace orva
