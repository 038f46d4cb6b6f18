// The WPAD API: the proxy auto-discovery option of an interface's first subnet.
#include "conf_files.h"
#include "module_test.h"

#include "conf/boot_values.h"
#include "dnsmasq_check.h"
#include "named_process.h"
#include "unit_log.h"

#include <map>
#include <syslog.h>

namespace {

using orva_test::callApi;
using orva_test::ModuleTest;

// Drives the API's get and set through callApi and judges them by the reply and by what is left
// under the test root: a settings file and a dnsmasq fragment for an interface, the number of
// network script runs and the log. A successful set ends with both files written and one restart.
// The failure tests break that chain at successive stages (request checks, settings file,
// fragment, restart) and compare the files with their state before the call. Tests get a fresh
// fixture, so absolute run counts such as 0 or 1 hold within a test.
constexpr const char* kWpadApi = "ORVA.Core.Network.DHCPServer.WPAD";
constexpr const char* kProxyOptions = "/etc/dhcpd/dhcpd-proxyserver-options.info";

std::string settingsPath(const std::string& ifname)
{
    return "/etc/dhcpd/wpad-" + ifname + ".info";
}

// Differs from the settings path in its suffix alone: the .conf file is the one handed to dnsmasq,
// while get answers from the .info file.
std::string fragmentPath(const std::string& ifname)
{
    return "/etc/dhcpd/wpad-" + ifname + ".conf";
}

// Takes a JSON value rather than a string so that tests can also send a name of the wrong type,
// such as 3 or true.
Json::Value request(const Json::Value& ifname)
{
    Json::Value p(Json::objectValue);
    p["ifname"] = ifname;
    return p;
}

// A null enable or url leaves its key out of the request, so this helper cannot send an explicit
// JSON null. An empty string is not null: it is sent as a url that is present but empty.
Json::Value setRequest(const std::string& ifname, const Json::Value& enable, const Json::Value& url)
{
    Json::Value p = request(ifname);
    if (!enable.isNull())
        p["enable"] = enable;
    if (!url.isNull())
        p["url"] = url;
    return p;
}

// The full body expected from get. Both keys are present even where nothing was stored, and since
// tests compare whole values, an extra or missing key in the reply fails them.
Json::Value wpadObject(bool enable, const std::string& url)
{
    Json::Value o(Json::objectValue);
    o["enable"] = enable;
    o["url"] = url;
    return o;
}

class WpadTest : public ModuleTest {
protected:
    // The recording script counts its runs, which is how tests see whether set restarted the
    // service. The restart failure test removes or replaces it.
    void SetUp() override { root.installRecordingNetworkScript(); }

    // Maps file names to contents for all of /etc/dhcpd, so comparing two snapshots finds added
    // and removed files as well as changed ones.
    std::map<std::string, std::string> snapshot() const
    {
        std::map<std::string, std::string> files;
        for (const std::string& name : root.list("/etc/dhcpd"))
            files[name] = root.read("/etc/dhcpd/" + name);
        // The lock file stays in the directory after a set, even one that failed, and would
        // otherwise make an unchanged configuration look different.
        return orva_test::withoutLock(files);
    }
};

// Switched on the fragment carries the address, switched off (or without a
// switch) the option without a value; get reads back what set stored.
TEST_F(WpadTest, SetWritesTheFragmentsTwoForms)
{
    // The line member holds the row's own __LINE__, so that a failure inside the loop names the
    // table row instead of the shared assertion.
    struct Case {
        int line;
        Json::Value enable; // null: left out
        Json::Value url;    // null: left out
        const char* fragment;
        bool shownEnable;
        const char* shownUrl;
    };
    // The forms differ by one comma. Switched on without an address the option ends in "252,", an
    // empty value; switched off it ends in "252" whatever address was sent, though get still shows
    // that address. The tag is the interface name followed by 0, so eth0 becomes eth00.
    const Case cases[] = {
        {__LINE__, true, "http://wpad.lan/wpad.dat", "dhcp-option=tag:eth00,252,http://wpad.lan/wpad.dat\n", true,
         "http://wpad.lan/wpad.dat"},
        {__LINE__, false, "http://wpad.lan/wpad.dat", "dhcp-option=tag:eth00,252\n", false,
         "http://wpad.lan/wpad.dat"},
        {__LINE__, true, Json::Value(), "dhcp-option=tag:eth00,252,\n", true, ""},
        {__LINE__, true, "", "dhcp-option=tag:eth00,252,\n", true, ""},
        {__LINE__, Json::Value(), "http://proxy/x.pac", "dhcp-option=tag:eth00,252\n", false, "http://proxy/x.pac"},
        {__LINE__, Json::Value(), Json::Value(), "dhcp-option=tag:eth00,252\n", false, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        // The count grows over the rows, so it is taken anew before each set and compared as a
        // difference of one.
        const int runs = root.networkScriptRuns();
        const auto reply = callApi(kWpadApi, 1, "set", setRequest("eth0", c.enable, c.url));
        ASSERT_TRUE(reply.reached);
        ASSERT_FALSE(reply.error) << reply.body;
        EXPECT_TRUE(reply.body.isNull());
        EXPECT_EQ(root.read(fragmentPath("eth0")), c.fragment);
        EXPECT_EQ(root.networkScriptRuns(), runs + 1);
        EXPECT_EQ(callApi(kWpadApi, 1, "get", request("eth0")).body, wpadObject(c.shownEnable, c.shownUrl));
    }
}

// The settings file holds only the keys of the last set: a left-out address
// is not kept from before.
TEST_F(WpadTest, SetStoresOnlyTheKeysGiven)
{
    ASSERT_FALSE(callApi(kWpadApi, 1, "set", setRequest("eth0", true, "http://a/wpad.dat")).error);
    ASSERT_FALSE(callApi(kWpadApi, 1, "set", setRequest("eth0", false, Json::Value())).error);
    EXPECT_EQ(callApi(kWpadApi, 1, "get", request("eth0")).body, wpadObject(false, ""));
}

// An interface the platform does not know still gets both files and a restart;
// its name is used as given.
TEST_F(WpadTest, SetOnUnknownInterface)
{
    root.setInterfaces({{"eth0", 0}});
    ASSERT_FALSE(callApi(kWpadApi, 1, "set", setRequest("eth7.100", true, "http://w/p.dat")).error);
    EXPECT_TRUE(root.exists(settingsPath("eth7.100")));
    // The tag is the whole name, dot included, with 0 appended: eth7.100 gives eth7.1000.
    EXPECT_EQ(root.read(fragmentPath("eth7.100")), "dhcp-option=tag:eth7.1000,252,http://w/p.dat\n");
    EXPECT_EQ(root.networkScriptRuns(), 1);
}

// Without settings of its own an interface shows the proxy options file, and
// without that the option switched off; the interface's own file always wins.
TEST_F(WpadTest, GetFallsBackToTheProxyOptions)
{
    // The three steps build on one another: no file at all, then the shared options file, then the
    // interface's own file on top of it.
    EXPECT_EQ(callApi(kWpadApi, 1, "get", request("eth0")).body, wpadObject(false, ""));

    root.write(kProxyOptions, "enable=\"yes\"\nurl=\"http://proxy.lan/wpad.dat\"\n");
    EXPECT_EQ(callApi(kWpadApi, 1, "get", request("eth0")).body, wpadObject(true, "http://proxy.lan/wpad.dat"));

    root.write(settingsPath("eth0"), "enable=\"no\"\n");
    // The own file has no url line, and the result is an empty address, not the one from the proxy
    // options. The fallback is chosen per file and does not fill in single keys.
    EXPECT_EQ(callApi(kWpadApi, 1, "get", request("eth0")).body, wpadObject(false, ""));
}

// Only "yes" reads as switched on.
TEST_F(WpadTest, OnlyYesIsOn)
{
    // The match is exact: other capitals, other words for true and even a trailing space inside
    // the quotes read as off. The address is reported all the same.
    for (const char* stored : {"Yes", "YES", "1", "true", "yes "}) {
        SCOPED_TRACE(stored);
        root.write(settingsPath("eth0"), std::string("enable=\"") + stored + "\"\nurl=\"http://a/\"\n");
        EXPECT_EQ(callApi(kWpadApi, 1, "get", request("eth0")).body, wpadObject(false, "http://a/"));
    }
}

// Bad names are refused by get; a settings file that cannot be read is a failed operation.
TEST_F(WpadTest, GetFailures)
{
    Json::Value noName(Json::objectValue);
    // For get, a missing, empty, non-string or malformed name all give the same message. Set tells
    // a malformed name apart with "bad interface name".
    for (const Json::Value& params : {noName, request(""), request(3), request("a/b"), request("eth0\r")}) {
        SCOPED_TRACE(params.toStyledString());
        orva_test::clearLog();
        const auto reply = callApi(kWpadApi, 1, "get", params);
        EXPECT_EQ(reply.code, 4302);
        EXPECT_EQ(reply.body["desc"], "no ifname parameter");
        EXPECT_EQ(orva_test::countUnitMessages(LOG_ERR, "dhcp_base", "no ifname parameter"), 1);
    }

    // A directory where a file should be exists but cannot be read.
    root.write(settingsPath("eth0") + "/x", "");
    auto reply = callApi(kWpadApi, 1, "get", request("eth0"));
    EXPECT_EQ(reply.code, 4300);
    // The {if} is literal text in the reply; the real path appears in the log message alone.
    EXPECT_EQ(reply.body["desc"], "Failed to read config for wpad-{if}.info");
    EXPECT_EQ(orva_test::countUnitMessages(LOG_ERR, "dhcp_base", "Failed to read config [/etc/dhcpd/wpad-eth0.info]"),
              1)
        << orva_test::logText();

    root.write(std::string(kProxyOptions) + "/x", "");
    orva_test::clearLog();
    // Asks for eth1 because it has no settings file. For eth0 the unreadable file made above would
    // fail the call before the fallback was reached.
    reply = callApi(kWpadApi, 1, "get", request("eth1"));
    EXPECT_EQ(reply.code, 4300);
    EXPECT_EQ(reply.body["desc"], "Failed to read config dhcpd-proxyserver-options.info");
    EXPECT_EQ(orva_test::countUnitMessages(LOG_ERR, "dhcp_base",
                                           "Failed to read config [/etc/dhcpd/dhcpd-proxyserver-options.info]"),
              1)
        << orva_test::logText();
}

// Every bad request is refused with 4302 before a file is written or the service restarted.
TEST_F(WpadTest, SetRefusesBadRequestsBeforeWriting)
{
    // Starts from existing files with an old address, so that a refused request that had
    // overwritten or deleted either one would show in the snapshot.
    root.write(settingsPath("eth0"), "enable=\"yes\"\nurl=\"http://old/\"\n");
    root.write(fragmentPath("eth0"), "dhcp-option=tag:eth00,252,http://old/\n");
    const std::string urlDesc = "url is not a WPAD address that dnsmasq can serve";
    const std::string nameDesc = "interface name cannot be used in a dnsmasq line";
    struct Case {
        int line;
        Json::Value params;
        std::string desc;
    };
    const Case cases[] = {
        {__LINE__, Json::Value(Json::objectValue), "no ifname parameter"},
        {__LINE__, request(""), "no ifname parameter"},
        {__LINE__, request(true), "no ifname parameter"},
        {__LINE__, setRequest("eth0/..", true, "http://a/"), "bad interface name"},
        {__LINE__, setRequest("eth0\n", true, "http://a/"), "bad interface name"},
        {__LINE__, setRequest("eth 0", true, "http://a/"), nameDesc},
        {__LINE__, setRequest("eth0,x", true, "http://a/"), nameDesc},
        {__LINE__, setRequest("eth\"0", true, "http://a/"), nameDesc},
        {__LINE__, setRequest("abcdefghijklmnop", true, "http://a/"), "interface name too long"},
        {__LINE__, setRequest("eth0", "yes", "http://a/"), "enable is not a boolean"},
        {__LINE__, setRequest("eth0", 1, "http://a/"), "enable is not a boolean"},
        {__LINE__, setRequest("eth0", true, 252), "url is not a string"},
        {__LINE__, setRequest("eth0", true, Json::Value(Json::arrayValue)), "url is not a string"},
        {__LINE__, setRequest("eth0", true, "http://a/\nb"), "url holds a line break"},
        {__LINE__, setRequest("eth0", false, "http://a/\r"), "url holds a line break"},
        {__LINE__, setRequest("eth0", true, "10.0.0.1"), urlDesc},
        {__LINE__, setRequest("eth0", true, "1.2"), urlDesc},
        {__LINE__, setRequest("eth0", true, "wpad.lan/wpad.dat"), urlDesc},
        {__LINE__, setRequest("eth0", true, "http://a/b c"), urlDesc},
        {__LINE__, setRequest("eth0", true, "http://a/b #c"), urlDesc},
        {__LINE__, setRequest("eth0", true, "http://a/\"b"), urlDesc},
        {__LINE__, setRequest("eth0", true, "\"http://a/\""), urlDesc},
        {__LINE__, setRequest("eth0", true, "http://"), urlDesc},
        {__LINE__, setRequest("eth0", true, "://a/"), urlDesc},
        {__LINE__, setRequest("eth0", true, "http://" + std::string(249, 'a')), urlDesc},
        {__LINE__, setRequest("eth0", false, "1.2"), urlDesc},
    };
    // One snapshot before the loop serves all rows, since a refusal must leave the directory as it
    // was. A row that changed something would also fail the rows after it.
    const auto before = snapshot();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        orva_test::clearLog();
        const auto reply = callApi(kWpadApi, 1, "set", c.params);
        EXPECT_EQ(reply.code, 4302);
        EXPECT_EQ(reply.body["desc"], c.desc);
        // Exactly one error is expected per refusal, with the same text as the reply; the log is
        // cleared for each row to keep the count per call.
        EXPECT_EQ(orva_test::countUnitMessages(LOG_ERR, "dhcp_base", c.desc), 1) << orva_test::logText();
        EXPECT_EQ(snapshot(), before);
        EXPECT_EQ(root.networkScriptRuns(), 0);
    }
}

// A settings file or a fragment that cannot be written fails the call with
// nothing written (the two change together) and no restart.
TEST_F(WpadTest, SetWriteFailures)
{
    // Writing a file below the settings path turns that path into a directory, which set cannot
    // replace with a file.
    root.write(settingsPath("eth0") + "/x", "");
    auto reply = callApi(kWpadApi, 1, "set", setRequest("eth0", true, "http://a/"));
    EXPECT_EQ(reply.code, 4300);
    EXPECT_EQ(reply.body["desc"], "Failed to set file for wpad-option.info");
    EXPECT_EQ(orva_test::countUnitMessages(LOG_ERR, "dhcp_base", "Failed to set file[/etc/dhcpd/wpad-eth0.info]"), 1)
        << orva_test::logText();
    EXPECT_FALSE(root.exists(fragmentPath("eth0")));

    // Now the fragment is the one blocked, while the settings file of eth1 could be written. This
    // is the case that shows the two change together.
    root.write(fragmentPath("eth1") + "/x", "");
    reply = callApi(kWpadApi, 1, "set", setRequest("eth1", true, "http://b/"));
    EXPECT_EQ(reply.code, 4300);
    EXPECT_EQ(reply.body["desc"], "Cannot open file for wpad-{if}.conf");
    EXPECT_EQ(orva_test::countUnitMessages(LOG_ERR, "dhcp_base", "Cannot open file[/etc/dhcpd/wpad-eth1.conf]"), 1)
        << orva_test::logText();
    EXPECT_EQ(callApi(kWpadApi, 1, "get", request("eth1")).body, wpadObject(false, ""));
    EXPECT_EQ(root.networkScriptRuns(), 0);
    // Besides the lock, what remains are the two directories the test itself made as obstacles.
    EXPECT_EQ(root.list("/etc/dhcpd"),
              (std::vector<std::string>{".dhcpd-config.lock", "wpad-eth0.info", "wpad-eth1.conf"}));
}

// A restart that cannot be run, or that fails, fails the call with 4300 after
// both files have been put back as they were.
TEST_F(WpadTest, SetRestartFailures)
{
    root.remove("/etc/rc.network");
    auto reply = callApi(kWpadApi, 1, "set", setRequest("eth0", true, "http://a/"));
    EXPECT_EQ(reply.code, 4300);
    EXPECT_EQ(reply.body["desc"], "Failed to execute /etc/rc.network nat-restart-dhcp");
    EXPECT_EQ(orva_test::countUnitMessages(LOG_ERR, "dhcp_base",
                                           "Failed to execute /etc/rc.network nat-restart-dhcp"),
              1);
    EXPECT_FALSE(root.exists(fragmentPath("eth0")));
    EXPECT_FALSE(root.exists(settingsPath("eth0")));

    root.write(settingsPath("eth0"), "enable=\"yes\"\nurl=\"http://old/\"\n");
    // No test runs "named" meanwhile: the restart decides the DNS placeholder.
    const orva_test::NamedProcess noNamed;
    const auto before = snapshot();
    orva_test::installFailingNetworkScript(root, "dnsmasq: bad option at line 1");
    reply = callApi(kWpadApi, 1, "set", setRequest("eth0", false, "http://a/"));
    EXPECT_EQ(reply.code, 4300);
    EXPECT_EQ(
        reply.body["desc"],
        "restarting the DHCP service failed, the previous configuration is back: dnsmasq: bad option at line 1");
    EXPECT_EQ(snapshot(), before);
    EXPECT_EQ(root.networkScriptRuns(), 2);
}

// Every address that set takes gives a fragment that dnsmasq accepts, and get
// gives the address back unchanged.
TEST_F(WpadTest, WhatSetWritesIsAcceptedByDnsmasq)
{
    ORVA_SKIP_WITHOUT_DNSMASQ();
    const std::string urls[] = {
        "http://wpad.lan/wpad.dat",
        "https://proxy.example.com:8443/proxy.pac?user=a&b=c,d",
        "http://10.0.0.1/wpad.dat",
        "http://[fe80::1]/wpad.dat",
        "http://a/b#frag",
        "http://a/b\\c",
        "file:///etc/wpad.dat",
        "http://a/%20x'y*z!",
        "http://" + std::string(248, 'a'),
        "",
    };
    for (const std::string& url : urls) {
        SCOPED_TRACE(url);
        // Both states are tried because they write different fragments, while get must return the
        // address in either.
        for (const bool enable : {true, false}) {
            ASSERT_FALSE(callApi(kWpadApi, 1, "set", setRequest("eth0.10", enable, url)).error);
            // dnsmasq reads the file itself, so it needs the real path below the test root. An
            // empty result means it raised no objection.
            EXPECT_EQ(orva_test::dnsmasqRefusal({root.path(fragmentPath("eth0.10"))}), "");
            EXPECT_EQ(callApi(kWpadApi, 1, "get", request("eth0.10")).body, wpadObject(enable, url));
        }
    }
}

} // namespace
