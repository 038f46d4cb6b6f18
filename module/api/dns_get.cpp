// "ORVA.Core.Network.DHCPServer.DNS" 1 "get": whether dnsmasq answers its
// clients' host names in DNS, and under which domain in which subnet, as the
// last restart set it up; the page shows each client's NAME.DOMAIN from it.
//
//   {} -> {"served": true, "reason": "",
//          "domains": {"eth0": [{"subnet": "10.213.0.0/24", "domain": "lan"}]}}
//   while "named" answers DNS: {"served": false, "reason": "Names are not published: the
//          appliance's own DNS server (named) answers DNS here", "domains": {}}
#include "handlers.h"

#include "conf/dns_names.h"
#include "conf/placeholders.h"
#include "request_params.h"

namespace {

constexpr const char* kNamedAnswers =
    "Names are not published: the appliance's own DNS server (named) answers DNS here";

orva::Reply serveDns()
{
    const bool served = !orva::dnsPlaceholderStored();
    Json::Value domains(Json::objectValue);
    if (served) {
        for (const auto& [ifname, list] : orva::publishedDomains()) {
            Json::Value subnets(Json::arrayValue);
            for (const orva::PublishedDomain& d : list) {
                Json::Value entry(Json::objectValue);
                entry["subnet"] = d.subnet;
                entry["domain"] = d.domain;
                subnets.append(entry);
            }
            domains[ifname] = subnets;
        }
    }
    Json::Value reply(Json::objectValue);
    reply["served"] = served;
    reply["reason"] = served ? "" : kNamedAnswers;
    reply["domains"] = domains;
    return reply;
}

} // namespace

void DHCPGetDns(ORVA::APIRequest*, ORVA::APIResponse* response)
{
    orva::runGuarded(response, "internal error", [] { return serveDns(); });
}
