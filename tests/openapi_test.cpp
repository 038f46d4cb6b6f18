// docs/openapi.json describes every row of the table, and every row's example
// is accepted by the call it documents.
#include "api_reply.h"
#include "lease_actions_fixture.h"

#include "api/api_table.h"

#include <fstream>
#include <set>
#include <sstream>

namespace {

using namespace orva_test;

// Reads the file afresh on each call, by a path built from ORVA_SOURCE_DIR, so the result does not
// depend on the directory the tests run in.
Json::Value openApiDocument()
{
    std::ifstream in(std::string(ORVA_SOURCE_DIR) + "/docs/openapi.json");
    std::stringstream text;
    text << in.rdbuf();
    return parseJson(text.str());
}

// The table and the document both build their keys here, so rows can be matched as plain strings:
// "A", 2 and "get" give "A 2 get".
std::string rowName(const std::string& api, int version, const std::string& method)
{
    return api + " " + std::to_string(version) + " " + method;
}

// The operations of the document by the row each names.
std::map<std::string, Json::Value> documentedRows()
{
    std::map<std::string, Json::Value> rows;
    const Json::Value doc = openApiDocument();
    for (const std::string& path : doc["paths"].getMemberNames()) {
        // doc is const, so looking up a missing member yields a null value and adds nothing; a
        // path without "post" then fails the isObject test below.
        const Json::Value& op = doc["paths"][path]["post"];
        const Json::Value& row = op["x-orva-row"];
        // Operations that name no row are left out. The map stores copies because doc ends with
        // this function; if two paths name the same row, the later one replaces the earlier.
        if (row.isObject())
            rows[rowName(row["api"].asString(), row["version"].asInt(), row["method"].asString())] = op;
    }
    return rows;
}

TEST(OpenApi, DescribesEveryRowOfTheTableAndNoOther)
{
    const std::map<std::string, Json::Value> documented = documentedRows();
    std::set<std::string> inTable;
    // A row with a null api ends the table.
    for (const API_TABLE_ROW* row = GetAPITable(); row->api != nullptr; ++row) {
        const std::string name = rowName(row->api, row->version, row->method);
        inTable.insert(name);
        EXPECT_EQ(documented.count(name), 1u) << name << " is not described";
    }
    // The loop above finds rows the document lacks; this one finds described rows the table lacks.
    for (const auto& entry : documented)
        EXPECT_EQ(inTable.count(entry.first), 1u) << entry.first << " is described but not in the table";
}

TEST(OpenApi, EveryExampleIsAcceptedByItsCall)
{
    for (const auto& entry : documentedRows()) {
        SCOPED_TRACE(entry.first);
        const Json::Value& example = entry.second["requestBody"]["content"]["application/json"]["example"];
        ASSERT_TRUE(example.isObject());
        TestRoot root;
        layOutApplianceRoot(root);
        // The change history's examples name a change that was recorded.
        if (example["api"] == "ORVA.Core.Network.DHCPServer.History") {
            ASSERT_FALSE(
                callApi("ORVA.Core.Network.DHCPServer.WPAD", 1, "set",
                        parseJson(R"({"ifname": "eth0", "enable": true, "url": "http://10.213.0.1/wpad.dat"})"))
                    .error);
        }
        const ApiReply reply = callApi(example["api"].asString(), example["version"].asInt(),
                                       example["method"].asString(), example["params"]);
        ASSERT_TRUE(reply.reached);
        EXPECT_FALSE(reply.error) << reply.code << " " << reply.body.toStyledString() << logText();
        const Json::Value& shown =
            entry.second["responses"]["200"]["content"]["application/json"]["examples"]["success"]["value"];
        EXPECT_EQ(shown["success"], Json::Value(true));
        // The reply has the members the document shows (values such as
        // times differ from run to run).
        if (shown["data"].isObject()) {
            ASSERT_TRUE(reply.body.isObject());
            EXPECT_EQ(reply.body.getMemberNames(), shown["data"].getMemberNames());
        }
    }
}

// Each documented refusal is the reply the call gives to its params.
TEST(OpenApi, EveryRefusalExampleIsTheCallsReply)
{
    int refusals = 0;
    for (const auto& entry : documentedRows()) {
        const Json::Value& refused =
            entry.second["responses"]["200"]["content"]["application/json"]["examples"]["refused"];
        if (!refused.isObject())
            continue;
        SCOPED_TRACE(entry.first);
        ++refusals;
        TestRoot root;
        layOutApplianceRoot(root);
        const Json::Value& row = entry.second["x-orva-row"];
        // The row supplies the call's name here, and the refused example only its params.
        const ApiReply reply = callApi(row["api"].asString(), row["version"].asInt(), row["method"].asString(),
                                       refused["x-orva-params"]);
        ASSERT_TRUE(reply.error);
        EXPECT_EQ(reply.code, refused["value"]["error"]["code"].asInt());
        // Unlike the success test, this compares the whole body, values included.
        EXPECT_EQ(reply.body, refused["value"]["error"]["body"]);
    }
    // Without this count the test would pass with nothing checked if no refused example were
    // found.
    EXPECT_GT(refusals, 0);
}

} // namespace
