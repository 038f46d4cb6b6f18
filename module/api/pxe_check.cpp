// "ORVA.Core.Network.DHCPServer.PXE" 1 "check": the dry run of "set". Same
// parameters; writes nothing, restarts nothing.
//
//   {"ifname": "eth0", "enable": true, "startip": "10.213.0.120", "endip": "10.213.0.160", ...}
//   -> {"valid": true, "problems": [{"severity": "warning", "path": "startip",
//        "desc": "the range 10.213.0.120-10.213.0.160 overlaps subnet 0 of eth0 (10.213.0.100-10.213.0.149)"}]}
#include "handlers.h"

#include "conf/dnsmasq_values.h"
#include "conf/dry_run.h"
#include "conf/interfaces.h"
#include "dry_run_reply.h"
#include "pxe_request.h"
#include "request_params.h"

#include <set>
#include <string>
#include <vector>

namespace {

// Handed to refusalPath along with the refusal text, which names the member at fault in most
// refusals, as in "startip is not a string".
const std::vector<std::string> kMembers = {"ifname",  "enable",  "startip", "endip",
                                           "netmask", "gateway", "dns",     "bootloader"};

// The member a refusal is about.
std::string pathOf(const std::string& desc)
{
    const bool aboutIfname = desc == "no interface name!" || desc.rfind("interface", 0) == 0;
    return aboutIfname ? "ifname" : orva::refusalPath(desc, kMembers);
}

// A value that passes its member's checks, put in for a refused one so that
// the members after it are checked too (the set stops at the first). The
// three members of the range go together, so that a stand-in makes no range
// problem of its own. False for a member that has none (the interface).
bool standIn(Json::Value& params, const std::string& member, std::set<std::string>& replaced)
{
    constexpr const char* kAddress = "192.0.2.1"; // kept for documentation, on no network
    if (member == "startip" || member == "endip" || member == "netmask") {
        params["startip"] = kAddress;
        params["endip"] = kAddress;
        params["netmask"] = "255.255.255.0";
        replaced.insert({"startip", "endip", "netmask"});
    } else if (member == "gateway" || member == "dns") {
        params[member] = kAddress;
        replaced.insert(member);
    } else if (member == "bootloader") {
        params.removeMember(member);
    } else {
        return false;
    }
    return true;
}

// Every refusal of the set, each member in turn, then the warnings over the
// values that the set takes as they came.
orva::Reply servePxeCheck(const Json::Value& params)
{
    std::vector<orva::Problem> problems;
    const std::vector<std::string> interfaces = orva::platformInterfaceNames();
    Json::Value rest = params;
    if (rest.isObject())
        rest.removeMember("revision"); // a dry run compares with nothing stored
    std::set<std::string> replaced;
    orva::NetworkBootRequest read;
    for (size_t round = 0; round < kMembers.size(); ++round) {
        read = orva::NetworkBootRequest();
        const orva::Outcome refused = orva::readPxeSetRequest(rest, interfaces, read);
        if (!refused)
            break;
        const std::string desc = orva::descOf(refused->body, "the request is refused");
        const std::string path = pathOf(desc);
        orva::addProblem(problems, orva::Problem{true, path, desc, "refused"});
        if (!standIn(rest, path, replaced))
            return orva::problemsBody(problems);
    }
    if (!problems.empty() && orva::readPxeSetRequest(rest, interfaces, read))
        return orva::problemsBody(problems);
    orva::ProposedRange p;
    p.ifname = read.ifname;
    p.pxe = true;
    uint32_t gateway = 0;
    if (replaced.count("gateway") == 0 && orva::parseIPv4(read.gateway, gateway))
        p.gateway = gateway;
    if (read.enable && replaced.count("startip") == 0 && orva::parseIPv4(read.startip, p.range.first) &&
        orva::parseIPv4(read.endip, p.range.last) && orva::parseNetmask(read.netmask, p.mask)) {
        for (const orva::Problem& w : orva::pxeWarnings(p, interfaces))
            problems.push_back(w);
    }
    return orva::problemsBody(problems);
}

} // namespace

void DHCPCheckPXEConfig(ORVA::APIRequest* request, ORVA::APIResponse* response)
{
    orva::runGuarded(response, "internal error", [&] { return servePxeCheck(request->GetParam("", Json::Value())); });
}
