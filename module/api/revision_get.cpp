// "ORVA.Core.Network.DHCPServer.Revision" 1 "get": the revision of each
// configuration a caller edits, to send back as "revision" with its set. A
// set whose revision is no longer the stored one is refused (4300) and writes
// nothing, so fetch the revisions before the data, and again after a set.
//
//   {"ifname": "eth0"} -> {"ifname": "eth0", "settings": "5c0e...", "pxe": "91ab...",
//                          "wpad": "0d4f...", "ipv6": "3b1c...", "options": "9a0e...",
//                          "reservations": "77e2..."}
//   {}                 -> {"reservations": "77e2..."}
//   refused: 4302 {"desc": "ifname is not a string"}, 4302 {"desc": "ifname not exist"}
#include "handlers.h"

#include "conf/activation.h"
#include "conf/revision.h"
#include "request_params.h"
#include "request_reader.h"

#include <string>

namespace {

// Optional; converted as the server-settings and PXE calls convert it.
constexpr orva::IfnamePolicy kIfname{false, true, {"ifname not exist"}, false};

orva::Reply serveRevision(const Json::Value& params)
{
    std::string requested;
    if (orva::readString(params, "ifname", requested) == orva::MemberRead::WrongType)
        return orva::badRequest("ifname is not a string");
    Json::Value reply(Json::objectValue);
    if (!requested.empty()) {
        std::string ifname;
        if (orva::Outcome refused = orva::takeIfname(requested, kIfname, ifname))
            return *refused;
        if (!isIfnameExist(ifname.c_str()))
            return orva::badRequest("ifname not exist");
        reply["ifname"] = ifname;
        reply["settings"] = orva::revisionOf(orva::Revised::ServerSettings, ifname);
        reply["pxe"] = orva::revisionOf(orva::Revised::NetworkBoot, ifname);
        // The WPAD files are named after the name as it came.
        reply["wpad"] = orva::revisionOf(orva::Revised::Wpad, requested);
        reply["ipv6"] = orva::revisionOf(orva::Revised::Ipv6, ifname);
        reply["options"] = orva::revisionOf(orva::Revised::Options, ifname);
        reply["netboot"] = orva::revisionOf(orva::Revised::BootFiles, ifname);
    }
    reply["reservations"] = orva::revisionOf(orva::Revised::Reservations, std::string());
    return reply;
}

} // namespace

void DHCPGetRevision(ORVA::APIRequest* request, ORVA::APIResponse* response)
{
    orva::runGuarded(response, "internal error", [&] { return serveRevision(request->GetParam("", Json::Value())); });
}
