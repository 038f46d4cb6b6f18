// Requests of every row of the API table, through the handlers themselves,
// so that it follows whatever reads the parameters. The first byte picks the
// row, the rest is the parameter JSON (a text that is no JSON is passed as a
// JSON string). Each handler must set exactly one reply and never crash,
// and a write that succeeds must leave fragments that dnsmasq takes.
#include "fuzz_root.h"

#include "api/api_table.h"
#include "orva_webapi.h"

#include <json/json.h>

#include <cstdio>
#include <cstdlib>
#include <memory>

namespace {

size_t rowCount()
{
    size_t n = 0;
    for (const API_TABLE_ROW* row = GetAPITable(); row->api != nullptr; ++row)
        ++n;
    return n;
}

Json::Value paramsOf(const std::string& text)
{
    Json::CharReaderBuilder builder;
    builder["collectComments"] = false;
    std::unique_ptr<Json::CharReader> reader(builder.newCharReader());
    Json::Value value;
    std::string errors;
    if (!reader->parse(text.data(), text.data() + text.size(), &value, &errors))
        return Json::Value(text);
    return value;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static const size_t rows = rowCount();
    if (size < 1 || rows == 0)
        return 0;
    orva_fuzz::resetRoot();
    const API_TABLE_ROW& row = GetAPITable()[data[0] % rows];
    ORVA::APIRequest request(paramsOf(orva_fuzz::inputText(data + 1, size - 1)));
    ORVA::APIResponse response;
    row.handler(&request, &response);
    // One reply, whatever came in.
    if (response.ReplyCount() != 1) {
        fprintf(stderr, "%s %d %s: %d replies\n", row.api, row.version, row.method, response.ReplyCount());
        abort();
    }
    if (!response.IsError() && std::string(row.method) != "get" && std::string(row.method) != "list") {
        const std::string refusal = orva_fuzz::dnsmasqRefusal();
        if (!refusal.empty()) {
            fprintf(stderr, "%s %d %s succeeded, but dnsmasq refuses its files:\n%s\n", row.api, row.version,
                    row.method, refusal.c_str());
            abort();
        }
    }
    return 0;
}
