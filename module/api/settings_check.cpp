// "ORVA.Core.Network.DHCPServer" 1 "check": the dry run of "set". Same
// parameters; writes nothing, restarts nothing.
//
//   -> {"valid": false, "problems": [{"severity": "error", "path": "subnetData[1].gateway",
//        "desc": "subnetData[1].gateway is not an IPv4 address"},
//       {"severity": "warning", "path": "subnetData[0].startip",
//        "desc": "no address of eth0 lies in 10.9.0.0/24: dnsmasq serves no client from this range"}]}
#include "handlers.h"

#include "conf/activation.h"
#include "conf/configured_ranges.h"
#include "conf/dnsmasq_values.h"
#include "conf/dry_run.h"
#include "conf/interface_addresses.h"
#include "dhcp_set_request.h"
#include "dry_run_reply.h"
#include "pxe_config.h"
#include "request_params.h"

#include <string>
#include <vector>

namespace {

const std::vector<std::string> kSharedMembers = {"ifname", "enable", "pdns", "sdns", "leasetime", "domain",
                                                 "subnetData"};

orva::Problem errorOf(const orva::ErrorReply& refusal, const std::string& fallbackPath)
{
    const std::string desc = orva::descOf(refusal.body, "the request is refused");
    const std::string path = orva::refusalPath(desc, kSharedMembers);
    return orva::Problem{true, path.empty() ? fallbackPath : path, desc};
}

// The set's reader over the request with only entry i in its list: what the
// set refuses of that entry, named by its place in the whole list; or, for
// an ordinary entry that it takes, the range it would store.
std::optional<orva::Problem> checkEntry(const Json::Value& params, Json::ArrayIndex i,
                                        std::vector<orva::ProposedRange>& proposed)
{
    Json::Value single = params;
    single["subnetData"] = Json::Value(Json::arrayValue);
    single["subnetData"].append(params["subnetData"][i]);
    orva::SetRequest read;
    std::optional<orva::ErrorReply> refused = orva::readSetRequest(single, read);
    const std::string entry = "subnetData[" + std::to_string(i) + "]";
    if (!refused && read.apSubnetClash)
        return orva::Problem{true, entry, entry + " lies in the access point's subnet (isSameApSubnet)"};
    if (!refused) {
        const orva::SubnetEntry& e = read.subnets.at(0);
        orva::ProposedRange p;
        p.path = entry;
        p.ifname = read.ifname;
        if (!e.pxe && orva::parseIPv4(e.startip, p.range.first) && orva::parseIPv4(e.endip, p.range.last) &&
            orva::parseNetmask(e.netmask, p.mask))
            proposed.push_back(p);
        return std::nullopt;
    }
    orva::Problem p = errorOf(*refused, entry);
    for (std::string* text : {&p.path, &p.desc}) {
        const size_t at = text->find("subnetData[0]");
        if (at != std::string::npos)
            text->replace(at, 13, entry);
    }
    return p;
}

// What the stored ranges mean to the new list: those of the other
// interfaces, and this interface's PXE range, which the list keeps.
std::vector<orva::ConfiguredRange> keptRanges(const std::string& ifname)
{
    std::vector<orva::ConfiguredRange> kept;
    for (const orva::ConfiguredRange& r : orva::configuredRanges(orva::platformInterfaceNames())) {
        if (r.ifname != ifname || r.pxe)
            kept.push_back(r);
    }
    return kept;
}

// Every entry is checked on its own as well, so that one bad entry hides
// neither the errors nor the warnings of the others.
void serveSettingsCheck(ORVA::APIRequest* request, ORVA::APIResponse* response)
{
    const Json::Value params = request->GetParam("", Json::Value());
    std::vector<orva::Problem> problems;
    orva::SetRequest read;
    const std::optional<orva::ErrorReply> refused = orva::readSetRequest(params, read);
    if (refused)
        orva::addProblem(problems, errorOf(*refused, ""));
    const bool known = !read.ifname.empty() && isIfnameExist(read.ifname.c_str());
    if (!refused && !known)
        orva::addProblem(problems, orva::Problem{true, "ifname", "ifname not exist"});
    const Json::Value* list = orva::findMember(params, "subnetData");
    std::vector<orva::ProposedRange> proposed;
    if (known && list != nullptr && list->isArray()) {
        for (Json::ArrayIndex i = 0; i < list->size(); ++i) {
            if (std::optional<orva::Problem> p = checkEntry(params, i, proposed))
                orva::addProblem(problems, *p);
        }
    }
    if (known) {
        for (const orva::Problem& w :
             orva::rangeWarnings(proposed, keptRanges(read.ifname), orva::interfaceAddresses(read.ifname)))
            orva::addProblem(problems, w);
    }
    orva::replyProblems(response, problems);
}

} // namespace

void DHCPCheck(ORVA::APIRequest* request, ORVA::APIResponse* response)
{
    orva::runGuarded(response, "internal error", [&] { serveSettingsCheck(request, response); });
}
