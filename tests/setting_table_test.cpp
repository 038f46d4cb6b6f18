// The generic setting table, on a record of its own: every type read from a
// request with its refusals and their paths, the defaults, the get reply,
// the fragment's writer and reader, and the description for the schema and
// the page.
#include "conf/setting_table.h"

#include "module_test.h"

namespace {

using orva_test::parseJson;

struct Record {
    std::string name;
    std::string colour;
    bool on = false;
    int count = 0;
    std::vector<std::string> tags;
};

// The stored form: one line per value.
struct Lines {
    std::vector<std::string> lines;
};

using Row = orva::Setting<Record, Lines>;

const orva::SettingTable<Record, Lines> kTable = {
    Row{"name",
        orva::SettingType::Text,
        &Record::name,
        "\"box\"",
        {},
        0,
        0,
        [](const Record& r) -> std::optional<std::string> {
            if (r.name.find(' ') != std::string::npos)
                return std::string("holds a blank");
            return std::nullopt;
        },
        [](const Record& r, Lines& l) { l.lines.push_back("name=" + r.name); },
        [](const Lines& l, Record& r) { r.name = l.lines.size() > 0 ? l.lines[0].substr(5) : r.name; },
        "Name",
        "What it is called."},
    Row{"colour",
        orva::SettingType::Choice,
        &Record::colour,
        "\"red\"",
        {{"red", "Warm."}, {"blue", "Cold."}},
        0,
        0,
        nullptr,
        nullptr,
        nullptr,
        "Colour",
        "Its colour."},
    Row{"on", orva::SettingType::Flag, &Record::on, "true", {}, 0, 0, nullptr, nullptr, nullptr, "On", "Switch."},
    Row{"count",
        orva::SettingType::Number,
        &Record::count,
        "3",
        {},
        1,
        9,
        [](const Record& r) -> std::optional<std::string> {
            if (r.count > static_cast<int>(r.tags.size()) + 5)
                return std::string("exceeds the tags by more than 5");
            return std::nullopt;
        },
        nullptr,
        nullptr,
        "Count",
        "How many.",
        "pieces"},
    Row{"tags",
        orva::SettingType::AddressList,
        &Record::tags,
        "[\"a\"]",
        {},
        0,
        2,
        [](const Record& r) -> std::optional<std::string> {
            for (size_t i = 0; i < r.tags.size(); ++i)
                if (r.tags[i].empty())
                    return "[" + std::to_string(i) + "] is empty";
            return std::nullopt;
        },
        nullptr,
        nullptr,
        "Tags",
        "Labels."},
};

std::vector<std::string> paths(const std::vector<orva::Problem>& problems)
{
    std::vector<std::string> out;
    out.reserve(problems.size());
    for (const orva::Problem& p : problems)
        out.push_back(p.path + ": " + p.desc);
    return out;
}

// Absent members keep their defaults; every problem is listed with its
// member (type and bounds first, then the rows' own checks over the values
// that were taken), and a member of the wrong type keeps its default.
TEST(SettingTable, ReadsEveryTypeAndListsEveryProblemWithItsPath)
{
    struct Case {
        int line;
        const char* params;
        std::vector<std::string> problems;
    };
    const Case cases[] = {
        {__LINE__, "{}", {}},
        {__LINE__, R"({"name":"crate","colour":"blue","on":false,"count":7,"tags":["x","y"],"other":1})", {}},
        {__LINE__,
         R"({"name":1,"colour":"green","on":"yes","count":1.5,"tags":"x"})",
         {"name: name is not a string", "colour: colour is none of red, blue", "on: on is not a boolean",
          "count: count is not an integer", "tags: tags is not a list of strings"}},
        {__LINE__, R"({"count":0})", {"count: count is below 1"}},
        {__LINE__, R"({"count":10})", {"count: count is above 9"}},
        {__LINE__, R"({"tags":["a","b","c"]})", {"tags: tags holds more than 2 entries"}},
        {__LINE__, R"({"tags":["a",7]})", {"tags: tags is not a list of strings"}},
        {__LINE__,
         R"({"name":"big box","count":9,"tags":["a",""]})",
         {"name: name holds a blank", "count: count exceeds the tags by more than 5", "tags[1]: tags[1] is empty"}},
        // A member of the wrong type is left out of the other rows' checks.
        {__LINE__,
         R"({"count":9,"tags":5})",
         {"tags: tags is not a list of strings", "count: count exceeds the tags by more than 5"}},
        {__LINE__, "[]", {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE("case at line " + std::to_string(c.line));
        Record r;
        EXPECT_EQ(paths(orva::readSettings(parseJson(c.params), kTable, r)), c.problems);
    }
    Record r;
    orva::readSettings(parseJson(R"({"name":"crate","on":false})"), kTable, r);
    EXPECT_EQ(orva::settingsJson(r, kTable),
              parseJson(R"({"name":"crate","colour":"red","on":false,"count":3,"tags":["a"]})"));
}

// The fragment's reader takes back what its writer gave, and a row without
// a reader keeps its default.
TEST(SettingTable, FragmentWriterAndReaderMeet)
{
    Record r = orva::settingDefaults(kTable);
    r.name = "crate";
    r.count = 7;
    Lines lines;
    orva::writeFragment(r, kTable, lines);
    EXPECT_EQ(lines.lines, std::vector<std::string>{"name=crate"});
    const Record back = orva::readFragment(lines, kTable);
    EXPECT_EQ(back.name, "crate");
    EXPECT_EQ(back.count, 3);
}

// The description carries what a schema and a form need of each row.
TEST(SettingTable, DescribesEveryRow)
{
    const Json::Value d = orva::describeSettings(kTable);
    ASSERT_EQ(d.size(), kTable.size());
    EXPECT_EQ(d[0], parseJson(R"({"name":"name","type":"string","default":"box","label":"Name",
                                  "help":"What it is called."})"));
    EXPECT_EQ(d[1]["enum"], parseJson(R"(["red","blue"])"));
    EXPECT_EQ(d[1]["choices"][1], parseJson(R"({"value":"blue","help":"Cold."})"));
    EXPECT_EQ(d[2]["type"], "boolean");
    EXPECT_EQ(d[3], parseJson(R"({"name":"count","type":"integer","default":3,"label":"Count","help":"How many.",
                                  "unit":"pieces","minimum":1,"maximum":9})"));
    EXPECT_EQ(d[4]["type"], "array");
    EXPECT_EQ(d[4]["maxItems"], 2);
}

} // namespace
