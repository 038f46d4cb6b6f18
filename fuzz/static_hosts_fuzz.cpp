// The static-host file as an administrator's editor may have left it: each
// line through the host-line reader, the whole file through the reservation
// check and both versions of the reservation read.
#include "fuzz_root.h"

#include "api/api_table.h"
#include "conf/static_hosts.h"
#include "orva_webapi.h"

#include <memory>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string text = orva_fuzz::inputText(data, size);
    // The buffers readStaticConf fills, each exactly as large as its
    // contract says.
    std::unique_ptr<char[]> client(new char[1024]);
    std::unique_ptr<char[]> address(new char[46]);
    std::unique_ptr<char[]> hostname(new char[1024]);
    size_t start = 0;
    while (start < text.size()) {
        size_t end = text.find('\n', start);
        end = end == std::string::npos ? text.size() : end + 1;
        readStaticConf(client.get(), address.get(), hostname.get(), text.substr(start, end - start).c_str());
        start = end;
    }

    orva_fuzz::resetRoot();
    orva_fuzz::writeRootFile("/etc/dhcpd/dhcpdStatic.ori", text);
    checkReservedList("192.168.1.5", "aa:aa:aa:aa:aa:01");
    for (const API_TABLE_ROW* row = GetAPITable(); row->api != nullptr; ++row) {
        if (std::string(row->api) != "ORVA.Core.Network.DHCPServer.Reservation" || std::string(row->method) != "get")
            continue;
        ORVA::APIRequest request{Json::Value(Json::objectValue)};
        ORVA::APIResponse response;
        row->handler(&request, &response);
    }
    return 0;
}
