// The checked request readers and the handler guard that every handler shares.
#include "module_test.h"

#include "api/request_params.h"
#include "api/request_reader.h"

#include <new>
#include <optional>
#include <syslog.h>
#include <stdexcept>

using orva_test::ModuleTest;

// Members of any type, on values of any type, are read without a throw.
TEST(RequestParamsTest, ReadersNeverThrowOnTheWrongType)
{
    const Json::Value values[] = {Json::Value(),
                                  Json::Value(5),
                                  Json::Value("text"),
                                  Json::Value(Json::arrayValue),
                                  orva_test::parseJson(R"({"ifname": 5.5})"),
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

namespace {

struct Sample {
    std::string name;
    std::optional<bool> on;
    int count = 7;
};

bool noX(const std::string& text)
{
    return text.find('x') == std::string::npos;
}

const orva::MemberRule<Sample> kSampleRules[] = {
    {"name", &Sample::name, orva::Presence::RequiredNonEmpty, {"no name"}, {"name is no text"}, noX, {"name has x"}},
    {"on", &Sample::on, orva::Presence::Optional, {""}, {"on is not a boolean"}},
    {"count", &Sample::count, orva::Presence::Optional, {""}, {"count is not an int"}},
};

} // namespace

// A table reads a request whole or names its first fault in table order:
// absent, empty and mistyped required members, mistyped optional ones (null
// counts as mistyped), and the member's own test; a refusal carries the
// prefix, and absent optional members keep their defaults.
TEST_F(ModuleTest, MemberTablesReadWholeOrRefuseTheFirstFault)
{
    const struct {
        const char* params;
        const char* desc; // "" when read whole
    } cases[] = {
        {R"({"name": "a"})", ""},
        {R"({"name": "a", "on": false, "count": 3})", ""},
        {R"({})", "e.no name"},
        {R"({"name": ""})", "e.no name"},
        {R"({"name": 5})", "e.no name"},
        {R"({"name": "box"})", "e.name has x"},
        {R"({"name": "a", "on": null})", "e.on is not a boolean"},
        {R"({"name": "a", "on": "yes", "count": "3"})", "e.on is not a boolean"},
        {R"({"name": "a", "count": 1.5})", "e.count is not an int"},
        {R"([1, 2])", "e.no name"},
    };
    for (const auto& k : cases) {
        SCOPED_TRACE(k.params);
        Sample out;
        const orva::Outcome refused = orva::readMembers(orva_test::parseJson(k.params), kSampleRules, out, "e.");
        if (*k.desc == '\0') {
            ASSERT_FALSE(refused) << refused->body.toStyledString();
            EXPECT_EQ(out.name, "a");
            continue;
        }
        ASSERT_TRUE(refused);
        EXPECT_EQ(refused->code, 4302);
        EXPECT_EQ(refused->body["desc"].asString(), k.desc);
    }
    Sample defaults;
    ASSERT_FALSE(orva::readMembers(orva_test::parseJson(R"({"name": "a"})"), kSampleRules, defaults));
    EXPECT_FALSE(defaults.on.has_value());
    EXPECT_EQ(defaults.count, 7);
    Sample given;
    ASSERT_FALSE(
        orva::readMembers(orva_test::parseJson(R"({"name": "a", "on": false, "count": 3})"), kSampleRules, given));
    EXPECT_EQ(given.on, std::optional<bool>(false));
    EXPECT_EQ(given.count, 3);
}
