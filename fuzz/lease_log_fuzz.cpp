// The lease log as any program may have left it: each line through the
// record reader, then the whole file through the expiry pass and the client
// list, which read, rewrite and answer from it.
#include "fuzz_root.h"

#include "api/api_table.h"
#include "lease/lease_log.h"
#include "orva_webapi.h"

#include <memory>

namespace {

// The buffers readClientList fills, each exactly as large as its contract
// says, so that one byte too many is caught.
struct RecordBuffers {
    std::unique_ptr<char[]> client{new char[1024]};
    std::unique_ptr<char[]> address{new char[46]};
    std::unique_ptr<char[]> hostName{new char[1024]};
    std::unique_ptr<char[]> expireText{new char[1024]};
    std::unique_ptr<char[]> ifName{new char[16]};
};

void callClientList(int version)
{
    for (const API_TABLE_ROW* row = GetAPITable(); row->api != nullptr; ++row) {
        if (std::string(row->api) != "ORVA.Core.Network.DHCPServer.ClientList" || row->version != version)
            continue;
        Json::Value params(Json::objectValue);
        params["ifname"] = "eth0";
        ORVA::APIRequest request(params);
        ORVA::APIResponse response;
        row->handler(&request, &response);
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string text = orva_fuzz::inputText(data, size);
    RecordBuffers b;
    size_t start = 0;
    while (start < text.size()) {
        size_t end = text.find('\n', start);
        end = end == std::string::npos ? text.size() : end + 1;
        const std::string line = text.substr(start, end - start);
        readClientList(b.client.get(), b.address.get(), b.hostName.get(), b.expireText.get(), b.ifName.get(),
                       line.c_str());
        start = end;
    }

    orva_fuzz::resetRoot();
    orva_fuzz::writeRootFile("/etc/dhcpd/dhcpd-leases.log", text);
    ORVADHCPRemoveExpiredLease();
    orva_fuzz::writeRootFile("/etc/dhcpd/dhcpd-leases.log", text);
    callClientList(size > 0 && (data[0] & 1) != 0 ? 2 : 1);
    return 0;
}
