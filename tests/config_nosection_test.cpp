// The stand-in configuration class: key=value settings files that read back
// what was written and are replaced whole.
#include "module_test.h"

#include "orva_wireless_config.h"

#include <csignal>
#include <sys/resource.h>

namespace {

using orva_test::ModuleTest;
using orvawireless::utils::ConfigNoSection;

constexpr const char* kPath = "/etc/dhcpd/wpad-eth0.info";

int writeSettings(const std::string& path, const std::vector<std::pair<std::string, std::string>>& values)
{
    ConfigNoSection config;
    config.SetName(path);
    for (const auto& kv : values)
        config.AddKeyValue(kv.first, kv.second);
    return config.Write();
}

class ConfigNoSectionTest : public ModuleTest {};

// A true switch reads back as "yes", a false one as something else.
TEST_F(ConfigNoSectionTest, SwitchReadsBackAsYesOnlyWhenTrue)
{
    for (const bool value : {true, false}) {
        SCOPED_TRACE(value);
        ConfigNoSection out;
        out.SetName(kPath);
        out.AddKeyValue("enable", value);
        ASSERT_GE(out.Write(), 0);

        ConfigNoSection in;
        in.SetName(kPath);
        ASSERT_GE(in.Read(), 0);
        EXPECT_EQ(in.GetKeyValue("enable") == "yes", value);
    }
}

// Any text, quotes, escapes, line breaks and NULs included, reads back unchanged.
TEST_F(ConfigNoSectionTest, ValuesReadBackUnchanged)
{
    const std::string cases[] = {
        "http://wpad.lan/wpad.dat",
        "",
        "\"quoted\"",
        "\"",
        "back\\slash\\",
        "\\\"",
        "a=b=c",
        "#not a comment",
        "  blanks around  ",
        "tab\there",
        "line\nbreak\r\n",
        std::string("nul\0inside", 10),
        "\x01\x1f\x7f control",
        "\xc3\xa9t\xc3\xa9",
        "\\x41 is no escape here",
        std::string(100000, 'u'),
    };
    for (const std::string& url : cases) {
        SCOPED_TRACE(url.substr(0, 40));
        ASSERT_GE(writeSettings(kPath, {{"url", url}, {"enable", "yes"}}), 0);
        ConfigNoSection in;
        in.SetName(kPath);
        ASSERT_GE(in.Read(), 0);
        EXPECT_EQ(in.GetKeyValue("url"), url);
        EXPECT_EQ(in.GetKeyValue("enable"), "yes");
    }
}

// The file holds exactly the keys of the last Write, one line each, under the root.
TEST_F(ConfigNoSectionTest, WriteReplacesTheFileWhole)
{
    root.write(kPath, "enable=\"yes\"\nurl=\"http://old/\"\nother=1\n");
    ConfigNoSection config;
    config.SetName(kPath);
    config.AddKeyValue("url", std::string("http://first/"));
    config.AddKeyValue("url", std::string("http://new/"));
    ASSERT_GE(config.Write(), 0);

    EXPECT_EQ(root.read(kPath), "url=\"http://new/\"\n");
    EXPECT_EQ(root.list("/etc/dhcpd"), std::vector<std::string>{"wpad-eth0.info"});

    ConfigNoSection in;
    in.SetName(kPath);
    ASSERT_GE(in.Read(), 0);
    EXPECT_EQ(in.GetKeyValue("enable"), "");
    EXPECT_EQ(in.GetKeyValue("other"), "");
}

// A write that runs out of room leaves the old file as it was and no temporary behind.
TEST_F(ConfigNoSectionTest, FailedWriteKeepsTheOldFile)
{
    const std::string old = "enable=\"yes\"\nurl=\"http://old/\"\n";
    root.write(kPath, old);

    signal(SIGXFSZ, SIG_IGN);
    struct rlimit saved;
    ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &saved), 0);
    struct rlimit tiny = saved;
    tiny.rlim_cur = 16;
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &tiny), 0);
    const int rc = writeSettings(kPath, {{"url", std::string(4096, 'x')}});
    setrlimit(RLIMIT_FSIZE, &saved);

    EXPECT_LT(rc, 0);
    EXPECT_EQ(root.read(kPath), old);
    EXPECT_EQ(root.list("/etc/dhcpd"), std::vector<std::string>{"wpad-eth0.info"});
}

// Files that cannot be named, opened or replaced give a result below 0.
TEST_F(ConfigNoSectionTest, FailuresYieldBelowZero)
{
    ConfigNoSection missing;
    missing.SetName("/etc/dhcpd/absent.info");
    EXPECT_LT(missing.Read(), 0);

    ConfigNoSection unnamed;
    EXPECT_LT(unnamed.Read(), 0);
    EXPECT_LT(unnamed.Write(), 0);

    EXPECT_LT(writeSettings("/etc/dhcpd/../escape.info", {{"url", "x"}}), 0);
    EXPECT_FALSE(root.exists("/etc/escape.info"));

    EXPECT_LT(writeSettings("/etc/nodir/wpad-eth0.info", {{"url", "x"}}), 0);

    // A directory in the file's place cannot be replaced; nothing is left over.
    root.write("/etc/dhcpd/taken.info/keep", "");
    EXPECT_LT(writeSettings("/etc/dhcpd/taken.info", {{"url", "x"}}), 0);
    EXPECT_EQ(root.list("/etc/dhcpd"), std::vector<std::string>{"taken.info"});

    // A key that could not read back as itself is refused.
    EXPECT_LT(writeSettings(kPath, {{"a=b", "x"}}), 0);
    EXPECT_LT(writeSettings(kPath, {{"", "x"}}), 0);
    EXPECT_FALSE(root.exists(kPath));
}

// Files of other writers: plain values, comments, blank and damaged lines, CRLF.
TEST_F(ConfigNoSectionTest, ReadsThePlainFormOfOtherWriters)
{
    root.write("/etc/dhcpd/dhcpd-proxyserver-options.info", "# proxy options\r\n"
                                                            "\r\n"
                                                            "enable=yes\r\n"
                                                            "garbage line\r\n"
                                                            "url = http://proxy.lan/wpad.dat \r\n"
                                                            "broken=\"no end\r\n"
                                                            "url=\"http://second/\"\r\n"
                                                            "quoted=\"a b\" # trailing\r\n");
    ConfigNoSection in;
    in.SetName("/etc/dhcpd/dhcpd-proxyserver-options.info");
    ASSERT_GE(in.Read(), 0);
    EXPECT_EQ(in.GetKeyValue("enable"), "yes");
    EXPECT_EQ(in.GetKeyValue("url"), "http://proxy.lan/wpad.dat");
    EXPECT_EQ(in.GetKeyValue("broken"), "");
    EXPECT_EQ(in.GetKeyValue("quoted"), "a b");
    EXPECT_EQ(in.GetKeyValue("garbage line"), "");
}

} // namespace
