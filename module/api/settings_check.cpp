// "ORVA.Core.Network.DHCPServer" 1 "check": the dry run of "set". Same
// parameters; writes nothing, restarts nothing.
//
//   -> {"valid": false, "problems": [{"severity": "error", "path": "subnetData[1].gateway",
//        "desc": "subnetData[1].gateway is not an IPv4 address"},
//       {"severity": "warning", "path": "subnetData[0].startip",
//        "desc": "no address of eth0 lies in 10.9.0.0/24: dnsmasq serves no client from this range"}]}
#include "handlers.h"

#include "conf/activation.h"
#include "conf/dnsmasq_values.h"
#include "conf/dry_run.h"
#include "conf/interfaces.h"
#include "conf/server_setting_table.h"
#include "dhcp_set_request.h"
#include "dry_run_reply.h"
#include "orva_network.h"
#include "request_params.h"

#include <algorithm>
#include <optional>
#include <string>
#include <vector>

namespace {

// What the set's reader makes of params, its interface-wide members taken
// as they come: the settings it takes, or its refusal as a problem at the
// member the refusal names (fallbackPath when it names none).
std::optional<orva::Problem> readAsSet(const Json::Value& params, int version, const std::string& fallbackPath,
                                       orva::ServerSettings& settings)
{
    const orva::Outcome refused = orva::readSetRequest(params, settings, version, true);
    if (!refused)
        return std::nullopt;
    const std::string& path = refused->path.empty() ? fallbackPath : refused->path;
    return orva::Problem{true, path, orva::descOf(refused->body, "the request is refused"), "refused"};
}

// The rows' warnings over a request that the set takes.
void settingWarnings(const orva::ServerSettings& settings, std::vector<orva::Problem>& problems)
{
    for (const auto& row : orva::serverSettingRows(settings.version))
        if (std::optional<orva::Problem> w = orva::settingWarningProblem(row, settings))
            orva::addProblem(problems, *w);
}

// The interface-wide members' problems, the first of each member in the
// order in which the set meets them (the set stops at its first), then the
// first refusal of the rest of the request; returns the request whose
// entries are checked.
Json::Value sharedProblems(const Json::Value& params, int version, std::vector<orva::Problem>& problems)
{
    Json::Value rest = params;
    if (rest.isObject())
        rest.removeMember("revision"); // a dry run compares with nothing stored
    orva::ServerSettings read = orva::settingDefaults(orva::serverSettingRows(version));
    read.version = version;
    std::vector<orva::Problem> found = orva::sharedTypeProblems(params, read, version);
    for (const auto& more : {orva::sharedLineProblems(read), orva::sharedValueProblems(read)})
        found.insert(found.end(), more.begin(), more.end());
    std::vector<std::string> named;
    for (const orva::Problem& p : found) {
        if (std::find(named.begin(), named.end(), p.path) != named.end())
            continue;
        named.push_back(p.path);
        orva::addProblem(problems, p);
    }
    orva::ServerSettings whole;
    if (std::optional<orva::Problem> p = readAsSet(rest, version, "", whole))
        orva::addProblem(problems, *p);
    else if (named.empty())
        settingWarnings(whole, problems);
    return rest;
}

// The set's reader over the request with only entry i in its list: what the
// set refuses of that entry, named by its place in the whole list; or, for
// an ordinary entry that it takes, the range it would store.
std::optional<orva::Problem> checkEntry(const Json::Value& params, int version, Json::ArrayIndex i,
                                        std::vector<orva::ProposedRange>& proposed)
{
    Json::Value single = params;
    single["subnetData"] = Json::Value(Json::arrayValue);
    single["subnetData"].append(params["subnetData"][i]);
    const std::string entry = "subnetData[" + std::to_string(i) + "]";
    orva::ServerSettings read;
    if (std::optional<orva::Problem> p = readAsSet(single, version, entry, read)) {
        // The reader names the lone entry as the first of its list.
        const std::string lone = "subnetData[0]";
        if (p->path.rfind(lone, 0) == 0)
            p->path.replace(0, lone.size(), entry);
        if (p->desc.rfind(lone, 0) == 0)
            p->desc.replace(0, lone.size(), entry);
        return p;
    }
    const orva::SubnetEntry& e = read.subnets.at(0);
    orva::ProposedRange p;
    p.path = entry;
    p.ifname = read.ifname;
    uint32_t gateway = 0;
    if (orva::parseIPv4(e.gateway, gateway))
        p.gateway = gateway;
    if (!e.pxe && orva::parseIPv4(e.startip, p.range.first) && orva::parseIPv4(e.endip, p.range.last) &&
        orva::parseNetmask(e.netmask, p.mask))
        proposed.push_back(p);
    return std::nullopt;
}

// The interface the request names, when the platform knows it.
std::string knownInterface(const Json::Value& params)
{
    std::string requested;
    if (orva::readString(params, "ifname", requested) != orva::MemberRead::Read)
        return std::string();
    const std::string ifname = orva::network::NetworkHandler::ConvertVlanIfname(requested);
    return orva::isSafeIfname(ifname) && isIfnameExist(ifname.c_str()) ? ifname : std::string();
}

// Every entry is checked on its own as well, so that one bad entry hides
// neither the errors nor the warnings of the others, and with stand-ins for
// the refused interface-wide members, so that those hide no entry's either. A list longer than the
// set takes is only refused as a whole: each entry's check copies the
// request, and the overlap test compares every pair of ranges, so a list
// that fills the request size limit would hold the API for minutes.
orva::Reply serveSettingsCheck(const Json::Value& params, int version)
{
    std::vector<orva::Problem> problems;
    const Json::Value rest = sharedProblems(params, version, problems);
    const std::string ifname = knownInterface(params);
    const Json::Value* list = orva::findMember(params, "subnetData");
    std::vector<orva::ProposedRange> proposed;
    const bool checkEntries = list != nullptr && list->isArray() && list->size() <= orva::kMaxSubnetsPerInterface;
    if (!ifname.empty() && checkEntries) {
        for (Json::ArrayIndex i = 0; i < list->size(); ++i) {
            if (std::optional<orva::Problem> p = checkEntry(rest, version, i, proposed))
                orva::addProblem(problems, *p);
        }
    }
    if (!ifname.empty()) {
        for (const orva::Problem& w : orva::settingsWarnings(ifname, proposed, orva::platformInterfaceNames()))
            orva::addProblem(problems, w);
    }
    return orva::problemsBody(problems);
}

} // namespace

void DHCPCheck(ORVA::APIRequest* request, ORVA::APIResponse* response)
{
    orva::runGuarded(response, "internal error",
                     [&] { return serveSettingsCheck(request->GetParam("", Json::Value()), 1); });
}

void DHCPCheckV2(ORVA::APIRequest* request, ORVA::APIResponse* response)
{
    orva::runGuarded(response, "internal error",
                     [&] { return serveSettingsCheck(request->GetParam("", Json::Value()), 2); });
}
