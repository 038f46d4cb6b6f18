// "ORVA.Core.Network.DHCPServer.Backup" 1: every DHCP setting of the
// appliance as one document (backup_document.h), and taking it back.
//
// "get": {} -> {"format": "orva-dhcp-backup", "version": 1, "created": 1798909450,
//               "files": {"dhcpd.info": "enable=\"yes\"\n", ...}}
// "check" (nothing written): {"document": {...}} ->
//   {"valid": false, "problems": [{"severity": "error", "path": "document.files.wpad-eth9.conf",
//     "member": ["document", "files", "wpad-eth9.conf"], "code": "interface",
//     "desc": "wpad-eth9.conf is for the interface eth9, which this appliance does not have"}]}
//   codes: "document", "format", "version" (a newer format too), "file-name", "content", "interface"
// "restore": {"document": {...}} -> null, every settings file as the document
//   holds it (the others deleted), one change, the service restarted.
//   refused whole: 4302 {"desc": "the backup cannot be restored: <first problem>", "problems": [...]},
//   4302 {"desc": "no document parameter"}; a failed write or restart: 4300.
#include "handlers.h"

#include "backup_document.h"
#include "request_params.h"

namespace {

orva::Reply serveCheck(const Json::Value& params)
{
    const Json::Value* document = orva::findMember(params, "document");
    if (document == nullptr)
        return orva::badRequest("no document parameter");
    return orva::backupProblemsBody(orva::checkBackup(*document));
}

orva::Reply serveRestore(const Json::Value& params)
{
    const Json::Value* document = orva::findMember(params, "document");
    if (document == nullptr)
        return orva::badRequest("no document parameter");
    return orva::replyOf(orva::restoreBackup(*document));
}

} // namespace

void DHCPGetBackup(ORVA::APIRequest*, ORVA::APIResponse* response)
{
    orva::runGuarded(response, "internal error", [&] { return orva::Reply(orva::backupDocument()); });
}

void DHCPCheckBackup(ORVA::APIRequest* request, ORVA::APIResponse* response)
{
    orva::runGuarded(response, "internal error", [&] { return serveCheck(request->GetParam("", Json::Value())); });
}

void DHCPRestoreBackup(ORVA::APIRequest* request, ORVA::APIResponse* response)
{
    orva::runGuarded(response, "internal error", [&] { return serveRestore(request->GetParam("", Json::Value())); });
}
