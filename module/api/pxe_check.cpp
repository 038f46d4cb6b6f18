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

#include <string>
#include <vector>

namespace {

const std::vector<std::string> kMembers = {"ifname",  "enable",  "startip", "endip",
                                           "netmask", "gateway", "dns",     "bootloader"};

orva::Reply servePxeCheck(const Json::Value& params)
{
    std::vector<orva::Problem> problems;
    const std::vector<std::string> interfaces = orva::platformInterfaceNames();
    orva::NetworkBootRequest read;
    if (const orva::Outcome refused = orva::readPxeSetRequest(params, interfaces, read)) {
        const std::string desc = orva::descOf(refused->body, "the request is refused");
        const bool aboutIfname = desc == "no interface name!" || desc.rfind("interface", 0) == 0;
        const std::string path = aboutIfname ? "ifname" : orva::refusalPath(desc, kMembers);
        problems.push_back(orva::Problem{true, path, desc, "refused"});
        return orva::problemsBody(problems);
    }
    orva::ProposedRange p;
    p.ifname = read.ifname;
    p.pxe = true;
    uint32_t gateway = 0;
    if (orva::parseIPv4(read.gateway, gateway))
        p.gateway = gateway;
    if (read.enable && orva::parseIPv4(read.startip, p.range.first) && orva::parseIPv4(read.endip, p.range.last) &&
        orva::parseNetmask(read.netmask, p.mask))
        problems = orva::pxeWarnings(p, interfaces);
    return orva::problemsBody(problems);
}

} // namespace

void DHCPCheckPXEConfig(ORVA::APIRequest* request, ORVA::APIResponse* response)
{
    orva::runGuarded(response, "internal error", [&] { return servePxeCheck(request->GetParam("", Json::Value())); });
}
