#include "request_reader.h"

#include "conf/activation.h"
#include "conf/boot_values.h"
#include "conf/dhcp_server_conf.h"
#include "orva_network.h"

namespace orva {

ErrorReply refuse(const Refusal& refusal, const std::string& prefix, const char* member)
{
    const std::string desc = prefix + refusal.desc;
    ErrorReply reply = refusal.log == nullptr ? badRequest(desc) : badRequest(desc, refusal.log);
    if (member == nullptr)
        reply.path = prefix;
    else
        reply.path = prefix.empty() ? std::string(member) : prefix + "." + member;
    return reply;
}

ErrorReply refuseAt(const std::string& path, const std::string& desc)
{
    ErrorReply reply = badRequest(desc);
    reply.path = path;
    return reply;
}

bool hasNoLineBreak(const std::string& text)
{
    return !hasLineBreak(text);
}

Outcome readIfname(const Json::Value& params, const IfnamePolicy& policy, std::string& ifname)
{
    static const Refusal kNoIfname{"no ifname parameter"};
    std::string requested;
    switch (readString(params, "ifname", requested)) {
    case MemberRead::Absent:
        if (policy.required)
            return refuse(kNoIfname, std::string(), "ifname");
        break;
    case MemberRead::WrongType:
        return refuse(kNoIfname, std::string(), "ifname");
    case MemberRead::Read:
        if (policy.required && requested.empty())
            return refuse(kNoIfname, std::string(), "ifname");
        break;
    }
    return takeIfname(requested, policy, ifname);
}

Outcome takeIfname(const std::string& requested, const IfnamePolicy& policy, std::string& ifname)
{
    // Conversion comes first because the tests must see the name that will be used. ifname is
    // overwritten even when the name is then refused.
    ifname = policy.convertVlan ? network::NetworkHandler::ConvertVlanIfname(requested) : requested;
    if (!isSafeIfname(ifname) || (policy.emptyIsUnsafe && (ifname.empty() || ifname == "--")))
        return refuse(policy.unsafe);
    return std::nullopt;
}

Outcome readTaggedInterface(const Json::Value& params, std::string& ifname)
{
    static const IfnamePolicy kPolicy{true, true, {"bad interface name"}, true};
    if (Outcome refused = readIfname(params, kPolicy, ifname))
        return refused;
    if (ifname.size() >= DHCP_IFNAME_LEN || !isDnsmasqIfname(ifname))
        return badRequest("interface name cannot be used in a dnsmasq line");
    if (!isIfnameExist(ifname.c_str()))
        return badRequest("ifname not exist");
    return std::nullopt;
}

} // namespace orva
