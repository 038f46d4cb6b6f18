// The checked request readers and the handler guard that every handler shares.
#include "module_test.h"

#include "api/request_params.h"
#include "api/request_reader.h"

#include <new>
#include <syslog.h>
#include <stdexcept>

using orva_test::ModuleTest;

// Members of any type, on values of any type, are read without a throw.
TEST(RequestParamsTest, ReadersNeverThrowOnTheWrongType)
{
    const Json::Value values[] = {Json::Value(), Json::Value(5), Json::Value("text"),
                                  Json::Value(Json::arrayValue), orva_test::parseJson(R"({"ifname": 5.5})"),
                                  orva_test::parseJson(R"({"ifname": {"a": 1}})")};
    for (const Json::Value& v : values) {
        SCOPED_TRACE(v.toStyledString());
        std::string text = "kept";
        bool flag = true;
        int number = 7;
        EXPECT_FALSE(orva::getString(v, "ifname", text));
        EXPECT_FALSE(orva::getBool(v, "ifname", flag));
        EXPECT_FALSE(orva::getInt(v, "ifname", number));
        EXPECT_EQ(text, "kept");
        EXPECT_TRUE(flag);
        EXPECT_EQ(number, 7);
    }
    std::string text;
    EXPECT_TRUE(orva::getString(orva_test::parseJson(R"({"ifname": "eth0"})"), "ifname", text));
    EXPECT_EQ(text, "eth0");
}

// A missing, empty or mistyped "ifname" is refused with the one text every handler uses.
TEST_F(ModuleTest, RequireIfnameRefusesWithOneText)
{
    for (const char* params : {R"({})", R"({"ifname": ""})", R"({"ifname": 5})", R"({"ifname": []})"}) {
        SCOPED_TRACE(params);
        orva_test::clearLog();
        std::string ifname;
        const orva::IfnamePolicy required{true, true, {"no interface name!"}, false};
        const orva::Outcome refused = orva::readIfname(orva_test::parseJson(params), required, ifname);
        ASSERT_TRUE(refused);
        EXPECT_EQ(refused->code, 4302);
        EXPECT_EQ(refused->body["desc"].asString(), "no ifname parameter");
        EXPECT_TRUE(orva_test::logged(LOG_ERR, "dhcp_base:"));
        EXPECT_TRUE(orva_test::logged(LOG_ERR, " no ifname parameter"));
    }
}

// Whatever a handler's work throws becomes one logged 4300 reply.
TEST_F(ModuleTest, RunGuardedTurnsExceptionsIntoAReply)
{
    ORVA::APIResponse withDesc;
    orva::runGuarded(&withDesc, "internal error", [] { throw std::bad_alloc(); });
    EXPECT_EQ(withDesc.GetErrorCode(), 4300);
    EXPECT_EQ(withDesc.GetBody()["desc"].asString(), "internal error");
    EXPECT_TRUE(orva_test::logged(LOG_ERR, "request failed: std::bad_alloc"));

    ORVA::APIResponse nullBody;
    orva::runGuarded(&nullBody, nullptr, [] { throw 42; });
    EXPECT_EQ(nullBody.GetErrorCode(), 4300);
    EXPECT_TRUE(nullBody.GetBody().isNull());

    ORVA::APIResponse fine;
    orva::runGuarded(&fine, "internal error", [&] { fine.SetSuccess(Json::Value(1)); });
    EXPECT_FALSE(fine.IsError());
    EXPECT_EQ(fine.GetBody().asInt(), 1);
}
