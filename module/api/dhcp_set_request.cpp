#include "dhcp_set_request.h"

#include "conf/activation.h"
#include "conf/dhcp_server_conf.h"
#include "conf/dnsmasq_values.h"
#include "conf/subnet_files.h"
#include "orva_network.h"
#include "request_params.h"
#include "util/log.h"

static constexpr const char* kLogUnit = "dhcp_base";

namespace orva {

namespace {

ErrorReply badRequest(const char* desc)
{
    return ErrorReply{kCodeBadRequest, descBody(desc)};
}

// A refusal whose text names the member; it is logged as it is replied.
ErrorReply refuse(const std::string& desc)
{
    LOG_ERROR("%s", desc.c_str());
    return badRequest(desc.c_str());
}

std::string entryName(size_t index)
{
    return "subnetData[" + std::to_string(index) + "]";
}

struct AddressMember {
    const char* key;
    std::string SubnetEntry::*value;
};

constexpr AddressMember kAddressMembers[] = {
    {"startip", &SubnetEntry::startip},
    {"endip", &SubnetEntry::endip},
    {"netmask", &SubnetEntry::netmask},
    {"gateway", &SubnetEntry::gateway},
};

std::optional<ErrorReply> readSharedMembers(const Json::Value& params, SetRequest& out)
{
    bool enable = false;
    switch (readBool(params, "enable", enable)) {
    case MemberRead::Read:
        out.enable = enable;
        break;
    case MemberRead::WrongType:
        return refuse("enable is not a boolean");
    case MemberRead::Absent:
        break;
    }
    switch (readString(params, "pdns", out.pdns)) {
    case MemberRead::Absent:
        LOG_ERROR("no pdns parameter");
        return badRequest("no pdns parameter");
    case MemberRead::WrongType:
        return refuse("pdns is not a string");
    case MemberRead::Read:
        break;
    }
    if (readString(params, "sdns", out.sdns) == MemberRead::WrongType)
        return refuse("sdns is not a string");
    if (readInt(params, "leasetime", out.leaseMinutes) == MemberRead::WrongType) {
        LOG_ERROR("leasetime is not an int");
        return badRequest("leasetime is not an int");
    }
    if (readString(params, "domain", out.domain) == MemberRead::WrongType)
        return refuse("domain is not a string");
    return std::nullopt;
}

std::optional<ErrorReply> readEntry(const Json::Value& value, size_t index, SubnetEntry& entry)
{
    const std::string name = entryName(index);
    if (!value.isObject())
        return refuse(name + " is not an object");
    if (readBool(value, "activated", entry.activated) == MemberRead::WrongType)
        return refuse(name + ".activated is not a boolean");
    if (readBool(value, "pxe", entry.pxe) == MemberRead::WrongType)
        return refuse(name + ".pxe is not a boolean");
    // A missing address reads as empty, which an ordinary entry may not be.
    for (const AddressMember& member : kAddressMembers) {
        if (readString(value, member.key, entry.*member.value) == MemberRead::WrongType)
            return refuse(name + "." + member.key + " is not a string");
    }
    return std::nullopt;
}

size_t ordinaryCount(const SetRequest& request)
{
    size_t count = 0;
    for (const SubnetEntry& entry : request.subnets)
        count += entry.pxe ? 0 : 1;
    return count;
}

std::optional<ErrorReply> readSubnetEntries(const Json::Value& params, SetRequest& out)
{
    // A null list is read as an empty one.
    const Json::Value* list = findMember(params, "subnetData");
    if (list != nullptr && !list->isNull() && !list->isArray())
        return refuse("subnetData is not an array");
    if (list != nullptr && list->isArray()) {
        for (Json::ArrayIndex i = 0; i < list->size(); ++i) {
            SubnetEntry entry;
            if (std::optional<ErrorReply> refused = readEntry((*list)[i], i, entry))
                return refused;
            out.subnets.push_back(entry);
        }
    }
    return std::nullopt;
}

std::optional<ErrorReply> checkSubnetCount(const SetRequest& request)
{
    if (request.subnets.empty()) {
        LOG_ERROR("No subnet found");
        return badRequest("no subnet found");
    }
    // A tag cut to its buffer would make two subnets share one pair of files.
    const size_t ordinary = ordinaryCount(request);
    if (ordinary > 0 && ordinaryTag(request.ifname.c_str(), static_cast<int>(ordinary - 1)).size() >= DHCP_TAG_LEN)
        return refuse("too many subnets");
    return std::nullopt;
}

std::optional<ErrorReply> checkLineBreaks(const SetRequest& request)
{
    const std::pair<const char*, const std::string*> shared[] = {
        {"pdns", &request.pdns}, {"sdns", &request.sdns}, {"domain", &request.domain}};
    for (const auto& member : shared) {
        if (hasLineBreak(*member.second))
            return refuse(std::string(member.first) + " holds a line break or NUL");
    }
    for (size_t i = 0; i < request.subnets.size(); ++i) {
        for (const AddressMember& member : kAddressMembers) {
            if (hasLineBreak(request.subnets[i].*member.value))
                return refuse(entryName(i) + "." + member.key + " holds a line break or NUL");
        }
    }
    return std::nullopt;
}

std::optional<ErrorReply> checkEmptyMembers(const SetRequest& request)
{
    for (const SubnetEntry& entry : request.subnets) {
        if (entry.pxe)
            continue;
        for (const AddressMember& member : kAddressMembers) {
            if ((entry.*member.value).empty()) {
                LOG_ERROR("Subnet cannot have empty member");
                return badRequest("subnet cannot have empty member");
            }
        }
    }
    return std::nullopt;
}

// dnsmasq refuses its whole configuration, and so stops serving every
// interface, for one line it cannot parse.
std::optional<ErrorReply> checkDnsmasqValues(const SetRequest& request)
{
    // The name is the value of "interface=" and the start of every tag: a
    // comma would split both, a double quote opens a quoted text.
    if (request.ifname.find_first_of(",\"") != std::string::npos)
        return refuse("interface name cannot be used in a dnsmasq line");
    if (!isStorableLeaseMinutes(request.leaseMinutes))
        return refuse("leasetime must be 0 to 35791394 minutes");
    if (!isIPv4Text(request.pdns))
        return refuse("pdns is not an IPv4 address");
    if (!request.sdns.empty() && !isIPv4Text(request.sdns))
        return refuse("sdns is not an IPv4 address");
    if (!request.domain.empty() && !isDnsmasqDomain(request.domain))
        return refuse("domain is not a valid domain name");
    for (size_t i = 0; i < request.subnets.size(); ++i) {
        const SubnetEntry& entry = request.subnets[i];
        if (entry.pxe)
            continue;
        const std::string name = entryName(i);
        if (!isIPv4Text(entry.startip))
            return refuse(name + ".startip is not an IPv4 address");
        if (!isIPv4Text(entry.endip))
            return refuse(name + ".endip is not an IPv4 address");
        if (!isNetmaskText(entry.netmask))
            return refuse(name + ".netmask is not a netmask");
        if (!isIPv4Text(entry.gateway))
            return refuse(name + ".gateway is not an IPv4 address");
        if (!isRangeInOneSubnet(entry.startip, entry.endip, entry.netmask))
            return refuse(name + ": startip to endip is no range within one subnet of netmask");
    }
    return std::nullopt;
}

// The gateway, then the start, then the end address of every entry, the PXE
// entry's included, up to the first that clashes.
bool clashesWithApSubnet(const std::vector<SubnetEntry>& subnets)
{
    for (const SubnetEntry& entry : subnets) {
        const char* netmask = entry.netmask.c_str();
        if (isSameApSubnet(entry.gateway.c_str(), netmask) != 0 || isSameApSubnet(entry.startip.c_str(), netmask) != 0 ||
            isSameApSubnet(entry.endip.c_str(), netmask) != 0)
            return true;
    }
    return false;
}

} // namespace

std::optional<ErrorReply> readSetRequest(const Json::Value& params, SetRequest& out)
{
    std::string requested;
    if (!getNonEmptyString(params, "ifname", requested)) {
        LOG_ERROR("no ifname parameter");
        return badRequest("no ifname parameter");
    }
    // The name becomes part of file names.
    out.ifname = network::NetworkHandler::ConvertVlanIfname(requested);
    if (!isSafeIfname(out.ifname)) {
        LOG_ERROR("WRONG interface name!");
        return badRequest("no interface name!");
    }
    if (std::optional<ErrorReply> refused = readSharedMembers(params, out))
        return refused;
    // An unknown interface and an entry in the access-point subnet are refused
    // by the handler after the switch-off pass; whatever else such a request
    // holds, that refusal is its reply, so nothing more is checked here.
    if (!isIfnameExist(out.ifname.c_str()))
        return std::nullopt;
    if (std::optional<ErrorReply> refused = readSubnetEntries(params, out))
        return refused;
    out.apSubnetClash = clashesWithApSubnet(out.subnets);
    if (out.apSubnetClash)
        return std::nullopt;
    // A longer name would be cut in the records and so name other files than
    // the walks over the interface's subnets look at.
    if (out.ifname.size() >= DHCP_IFNAME_LEN)
        return refuse("interface name too long");
    if (std::optional<ErrorReply> refused = checkSubnetCount(out))
        return refused;
    if (std::optional<ErrorReply> refused = checkLineBreaks(out))
        return refused;
    if (std::optional<ErrorReply> refused = checkEmptyMembers(out))
        return refused;
    return checkDnsmasqValues(out);
}

} // namespace orva
