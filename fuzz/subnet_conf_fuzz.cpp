// A subnet's .conf as any editor may have left it, through the subnet
// reader, the PXE reader, the settings read that lists the subnets and the
// PXE read and list.
#include "fuzz_root.h"

#include "api/api_table.h"
#include "conf/pxe_files.h"
#include "conf/subnet_files.h"
#include "orva_webapi.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string text = orva_fuzz::inputText(data, size);
    orva_fuzz::resetRoot();
    orva_fuzz::writeRootFile("/etc/dhcpd/dhcpd-eth0-eth00.conf", text);
    orva_fuzz::writeRootFile("/etc/dhcpd/dhcpd-eth0-pxe.conf", text);
    DHCP_SERVER_CONF conf = {};
    ORVADHCPGetDhcpServerConf("eth00", "eth0", &conf);
    DHCP_PXE_SERVER_CONF pxe = {};
    ORVANetGetDhcpPXEServerConf("pxe", "eth0", &pxe);
    for (const API_TABLE_ROW* row = GetAPITable(); row->api != nullptr; ++row) {
        const std::string api = row->api;
        const std::string method = row->method;
        const bool reads = (api == "ORVA.Core.Network.DHCPServer" && method == "get") ||
                           (api == "ORVA.Core.Network.DHCPServer.PXE" && (method == "get" || method == "list"));
        if (!reads)
            continue;
        Json::Value params(Json::objectValue);
        params["ifname"] = "eth0";
        ORVA::APIRequest request(params);
        ORVA::APIResponse response;
        row->handler(&request, &response);
    }
    return 0;
}
