// "ORVA.Core.Network.DHCPServer.Option" 1: the extra DHCP options of one
// interface and of its subnets. What an option is (number, name, value type,
// the setting that owns it) is the option table's (conf/option_kinds.cpp);
// these handlers only read the request, make one call into conf/ and reply.
//
//   get      {"ifname": "eth0", "subnet": 1 (optional: that subnet's entries only)}
//            -> {"ifname": "eth0", "options": [{"option": "ntp-server", "number": 42,
//                                               "value": ["10.213.0.1"], "subnet": 1}]}
//   set      {"ifname": "eth0", "options": [{"option": "mtu", "value": 1400},
//                                           {"option": 121, "value": [{"network": "10.9.0.0/16",
//                                                                      "gateway": "10.213.0.1"}]}]}
//            -> null (replaces the interface's options; "revision", optional, is the "options"
//            of the Revision get the edit started from)
//   check    the same parameters -> {"valid": ..., "problems": [...]}, nothing written
//   describe {} -> {"options": [{"number", "name", "type", "owner"?, "label", "help", ...}], "types": [...]}
#include "handlers.h"

#include "conf/option_entries.h"
#include "dry_run_reply.h"
#include "request_params.h"
#include "request_reader.h"

#include <string>
#include <vector>

namespace {

orva::Reply serveGet(const Json::Value& params)
{
    std::string ifname;
    if (orva::Outcome refused = orva::readTaggedInterface(params, ifname))
        return *refused;
    int subnet = -1;
    if (orva::readInt(params, "subnet", subnet) == orva::MemberRead::WrongType)
        return orva::badRequest("subnet is not an integer");
    Json::Value reply(Json::objectValue);
    reply["ifname"] = ifname;
    reply["options"] = Json::Value(Json::arrayValue);
    for (const orva::OptionEntry& e : orva::readStoredOptions(ifname))
        if (!params.isMember("subnet") || e.subnet == subnet)
            reply["options"].append(orva::optionEntryJson(e));
    return reply;
}

orva::Outcome serveSet(const Json::Value& params)
{
    std::string ifname;
    if (orva::Outcome refused = orva::readTaggedInterface(params, ifname))
        return refused;
    std::vector<orva::OptionEntry> entries;
    const std::vector<orva::Problem> problems = orva::readOptionEntries(params, ifname, entries);
    if (!problems.empty())
        return orva::badRequest(problems.front().desc);
    std::optional<std::string> revision;
    if (orva::Outcome refused = orva::readRevision(params, revision))
        return refused;
    return orva::storeOptions(ifname, entries, revision);
}

orva::Reply serveCheck(const Json::Value& params)
{
    std::vector<orva::Problem> problems;
    std::string ifname;
    if (orva::Outcome refused = orva::readTaggedInterface(params, ifname)) {
        problems.push_back(
            orva::Problem{true, "ifname", orva::descOf(refused->body, "the request is refused"), "refused"});
        return orva::problemsBody(problems);
    }
    std::vector<orva::OptionEntry> entries;
    problems = orva::readOptionEntries(params, ifname, entries);
    return orva::problemsBody(problems);
}

} // namespace

void DHCPGetOption(ORVA::APIRequest* request, ORVA::APIResponse* response)
{
    orva::runGuarded(response, "internal error", [&] { return serveGet(request->GetParam("", Json::Value())); });
}

void DHCPSetOption(ORVA::APIRequest* request, ORVA::APIResponse* response)
{
    orva::runGuarded(response, "internal error", [&] { return serveSet(request->GetParam("", Json::Value())); });
}

void DHCPCheckOption(ORVA::APIRequest* request, ORVA::APIResponse* response)
{
    orva::runGuarded(response, "internal error", [&] { return serveCheck(request->GetParam("", Json::Value())); });
}

void DHCPDescribeOption(ORVA::APIRequest*, ORVA::APIResponse* response)
{
    orva::runGuarded(response, "internal error", [] { return orva::Reply(orva::describeOptionKinds()); });
}
