// The network boot by architecture rows: each state written as dnsmasq takes
// it and read back, every bad value refused at its member, the PXE subnet's
// precedence warned of, and the revision.
#include "api_reply.h"
#include "dnsmasq_check.h"
#include "lease_actions_fixture.h"
#include "module_test.h"

namespace {

using namespace orva_test;

constexpr const char* kApi = "ORVA.Core.Network.DHCPServer.NetworkBoot";
constexpr const char* kConf = "/etc/dhcpd/netboot-eth0.conf";
// The on/off state shows in this file alone: with enable false the fragment at kConf keeps its
// boot lines, and only the content here turns from kEnabledInfo to kDisabledInfo.
constexpr const char* kInfo = "/etc/dhcpd/netboot-eth0.info";

// Pastes members, the bare inside of a JSON object, behind the interface name. Empty members give
// {"ifname": "eth0"} with no comma, since a trailing one would not be strict JSON; otherwise ", "
// joins the two.
Json::Value request(const std::string& members)
{
    return parseJson(R"({"ifname": "eth0")" + std::string(members.empty() ? "" : ", ") + members + "}");
}

class BootFilesTest : public ApplianceTest {
protected:
    // Uses EXPECT because gtest's ASSERT macros need a function returning void. After an error the
    // test fails but goes on with the error's body.
    Json::Value getBootFiles()
    {
        const ApiReply reply = callApi(kApi, 1, "get", request(""));
        EXPECT_FALSE(reply.error) << reply.body.toStyledString();
        return reply.body;
    }
};

// Each state: the fragment written (every boot line excludes the PXE
// subnet's clients and, where a script is given, iPXE clients), dnsmasq
// taking it beside the interface's subnet, and get giving back what was set
// with the absent members at their defaults.
TEST_F(BootFilesTest, EachStateIsWrittenTakenByDnsmasqAndReadBack)
{
    ORVA_SKIP_WITHOUT_DNSMASQ();
    struct Case {
        int line;
        const char* members;
        // Compared as one whole text, so the order of the lines counts as much as their content.
        const char* conf;
        const char* info;
    };
    // uefi64File covers architectures 7 and 9: both matches set nb-efi64, so one boot line serves
    // the two. Likewise nb-ipxe is set by user class or by option 175. With a script given, the
    // file lines carry tag:!nb-ipxe, so a client already running iPXE gets the script and not its
    // loader again. A nextServer goes in dhcp-boot's third field, leaving the server name between
    // the two commas empty; without one the line ends at the file name. The HTTP boot URL also
    // needs its vendor class line.
    const Case cases[] = {
        {__LINE__, R"("enable": true, "biosFile": "pxelinux.0")",
         "dhcp-match=set:nb-bios,option:client-arch,0\n"
         "dhcp-boot=tag:eth0,tag:!pxe,tag:nb-bios,pxelinux.0\n",
         kEnabledInfo},
        {__LINE__,
         R"("enable": true, "nextServer": "10.213.0.5", "uefi64File": "efi/grubx64.efi",
            "arm64File": "grubaa64.efi", "ipxeScriptUrl": "https://boot.lan/menu.ipxe?mac=${net0/mac}")",
         "dhcp-match=set:nb-efi64,option:client-arch,7\n"
         "dhcp-match=set:nb-efi64,option:client-arch,9\n"
         "dhcp-match=set:nb-arm64,option:client-arch,11\n"
         "dhcp-userclass=set:nb-ipxe,iPXE\n"
         "dhcp-match=set:nb-ipxe,175\n"
         "dhcp-boot=tag:eth0,tag:!pxe,tag:!nb-ipxe,tag:nb-efi64,efi/grubx64.efi,,10.213.0.5\n"
         "dhcp-boot=tag:eth0,tag:!pxe,tag:!nb-ipxe,tag:nb-arm64,grubaa64.efi,,10.213.0.5\n"
         "dhcp-boot=tag:eth0,tag:!pxe,tag:nb-ipxe,https://boot.lan/menu.ipxe?mac=${net0/mac},,10.213.0.5\n",
         kEnabledInfo},
        {__LINE__, R"("enable": true, "httpBootUrl": "http://10.213.0.5/bootx64.efi")",
         "dhcp-match=set:nb-http,option:client-arch,16\n"
         "dhcp-boot=tag:eth0,tag:!pxe,tag:nb-http,http://10.213.0.5/bootx64.efi\n"
         "dhcp-option-force=tag:eth0,tag:!pxe,tag:nb-http,60,HTTPClient\n",
         kEnabledInfo},
        // Switched off, the files are kept for the next time.
        {__LINE__, R"("enable": false, "nextServer": "10.213.0.5", "biosFile": "undionly.kpxe")",
         "dhcp-match=set:nb-bios,option:client-arch,0\n"
         "dhcp-boot=tag:eth0,tag:!pxe,tag:nb-bios,undionly.kpxe,,10.213.0.5\n",
         kDisabledInfo},
    };
    // The cases run on one root without clearing it, so each set must replace the state before it
    // whole. The second case gives no biosFile, and its expected fragment has no nb-bios line left
    // from the first.
    for (const Case& c : cases) {
        SCOPED_TRACE("case at line " + std::to_string(c.line));
        const Json::Value set = request(c.members);
        const ApiReply reply = callApi(kApi, 1, "set", set);
        ASSERT_FALSE(reply.error) << reply.body.toStyledString() << logText();
        EXPECT_EQ(root.read(kConf), c.conf);
        EXPECT_EQ(root.read(kInfo), c.info);
        EXPECT_EQ(dnsmasqRefusal(dhcpdFragments(root)), "");
        // Starts from the reply for nothing set, then lays the case's own members over it. The
        // first case gives enable and biosFile, so the other five members stay empty strings.
        Json::Value expected = parseJson(R"({"enable": false, "nextServer": "", "biosFile": "", "uefi64File": "",
                                             "arm64File": "", "httpBootUrl": "", "ipxeScriptUrl": ""})");
        // The request's ifname only selects the interface; get does not send it back, so it must
        // stay out of the expected object.
        for (const std::string& name : set.getMemberNames())
            if (name != "ifname")
                expected[name] = set[name];
        // Compares whole objects, so an extra member in the reply fails as well as a missing one.
        EXPECT_EQ(getBootFiles(), expected);
    }
    // Nothing left to keep: the pair goes.
    ASSERT_FALSE(callApi(kApi, 1, "set", request(R"("enable": false)")).error);
    // The last case was switched off too, yet kept its pair. What removes it here is that the
    // request names no file, and absent members count as empty, not as unchanged.
    EXPECT_FALSE(root.exists(kConf));
    EXPECT_FALSE(root.exists(kInfo));
    // With the pair gone, get still answers without an error and reports the boot as off.
    EXPECT_EQ(getBootFiles()["enable"], false);
}

// A refused set replies 4302 with the first problem's words and writes
// nothing; the dry run names the member.
TEST_F(BootFilesTest, BadValuesAreRefusedAtTheirMember)
{
    // One byte over the limit of 127, so the case sits right at the boundary.
    const std::string longName(128, 'a');
    struct Case {
        int line;
        // A std::string, unlike the other texts, because the case with longName is put together at
        // run time.
        std::string members;
        const char* path;
        const char* desc;
    };
    const Case cases[] = {
        {__LINE__, R"("enable": "yes", "biosFile": "pxelinux.0")", "enable", "enable is not a boolean"},
        {__LINE__, R"("enable": true)", "enable", "enable is on, but no boot file or URL is given"},
        {__LINE__, R"("nextServer": "10.213.0.256", "biosFile": "pxelinux.0")", "nextServer",
         "nextServer is not an IPv4 address (empty: the appliance itself)"},
        {__LINE__, R"("nextServer": "0.0.0.0", "biosFile": "pxelinux.0")", "nextServer",
         "nextServer is not an IPv4 address (empty: the appliance itself)"},
        {__LINE__, R"("nextServer": "10.213.0.5")", "nextServer", "nextServer is given, but no boot file or URL is"},
        {__LINE__, R"("biosFile": "pxe,linux.0")", "biosFile",
         "biosFile holds a blank, a comma, a double quote, a backslash or a control character (write paths with /)"},
        {__LINE__, R"("uefi64File": "grub x64.efi")", "uefi64File",
         "uefi64File holds a blank, a comma, a double quote, a backslash or a control character (write paths "
         "with /)"},
        {__LINE__, R"("arm64File": "grub\naa64.efi")", "arm64File",
         "arm64File holds a blank, a comma, a double quote, a backslash or a control character (write paths with /)"},
        {__LINE__, R"("biosFile": "boot\\x64\\wdsnbp.com")", "biosFile",
         "biosFile holds a blank, a comma, a double quote, a backslash or a control character (write paths with /)"},
        {__LINE__, R"("biosFile": "a\"b")", "biosFile",
         "biosFile holds a blank, a comma, a double quote, a backslash or a control character (write paths with /)"},
        {__LINE__, R"("biosFile": "tag:eth0")", "biosFile",
         "biosFile holds a blank, a comma, a double quote, a backslash or a control character (write paths with /)"},
        {__LINE__, R"("biosFile": ")" + longName + "\"", "biosFile",
         "biosFile is longer than 127 bytes, the most that the reply's boot file field holds"},
        {__LINE__, R"("httpBootUrl": "tftp://10.213.0.5/bootx64.efi")", "httpBootUrl",
         "httpBootUrl is not an http:// or https:// URL"},
        {__LINE__, R"("ipxeScriptUrl": "http://")", "ipxeScriptUrl",
         "ipxeScriptUrl is not an http:// or https:// URL"},
        {__LINE__, R"("ipxeScriptUrl": "http://boot.lan/a,b.ipxe")", "ipxeScriptUrl",
         "ipxeScriptUrl holds a blank, a comma, a double quote, a backslash or a control character (write paths "
         "with /)"},
        {__LINE__, R"("httpBootUrl": 7)", "httpBootUrl", "httpBootUrl is not a string"},
    };
    // Stored by hand before the loop, so that a refused set which wrote or removed anything would
    // show in the read after it. The name a.0 appears in no case.
    root.write(kConf, "dhcp-match=set:nb-bios,option:client-arch,0\ndhcp-boot=tag:eth0,tag:!pxe,tag:nb-bios,a.0\n");
    root.write(kInfo, kEnabledInfo);
    for (const Case& c : cases) {
        SCOPED_TRACE("case at line " + std::to_string(c.line));
        const Json::Value params = request(c.members);
        // The same params go to set and then to check, which ties the refusal's words to those of
        // the dry run.
        expectErrorReply(callApi(kApi, 1, "set", params), 4302, c.desc);
        const ApiReply check = callApi(kApi, 1, "check", params);
        // The dry run itself succeeds on bad values: the problems are in its body, not in an error
        // reply.
        ASSERT_FALSE(check.error);
        EXPECT_FALSE(check.body["valid"].asBool());
        // The member is a path given as an array; its first element is the name at the top level
        // of the request.
        EXPECT_EQ(check.body["problems"][0]["member"][0], c.path);
        EXPECT_EQ(check.body["problems"][0]["desc"], c.desc);
    }
    EXPECT_EQ(getBootFiles()["biosFile"], "a.0");
    // Writing the pair by hand runs no script, so a count above 0 would mean that a refused set
    // restarted the network.
    EXPECT_EQ(root.networkScriptRuns(), 0);
}

// While a PXE subnet hands out its boot loader it comes first: the dry run
// warns at "enable" and the set still stores the files.
TEST_F(BootFilesTest, PxeSubnetThatComesFirstIsWarnedOf)
{
    // Must come before the dry run, because the warning depends on the stored PXE subnet and
    // quotes its boot loader.
    const ApiReply pxe = callApi("ORVA.Core.Network.DHCPServer.PXE", 1, "set", parseJson(R"({"ifname": "eth0",
        "enable": true, "startip": "10.213.0.160", "endip": "10.213.0.199", "netmask": "255.255.255.0",
        "gateway": "10.213.0.1", "dns": "10.213.0.1", "bootloader": "pxelinux.0"})"));
    ASSERT_FALSE(pxe.error) << pxe.body.toStyledString() << logText();
    const Json::Value params = request(R"("enable": true, "uefi64File": "ipxe.efi")");
    const ApiReply check = callApi(kApi, 1, "check", params);
    // ASSERT, since the lines below read the first problem and mean nothing if there is none.
    ASSERT_EQ(check.body["problems"].size(), 1u) << check.body.toStyledString();
    const Json::Value& warning = check.body["problems"][0];
    EXPECT_EQ(warning["severity"], "warning");
    EXPECT_EQ(warning["code"], "pxe-subnet-first");
    EXPECT_EQ(warning["member"], parseJson(R"(["enable"])"));
    EXPECT_EQ(warning["desc"], "the PXE subnet of eth0 is on and comes first: its clients, and every client "
                               "of vendor class PXEClient, get its boot loader pxelinux.0; switch it off to boot by "
                               "architecture");
    // A warning, unlike the problems of the refused values, leaves the request valid, which is why
    // the set below goes through.
    EXPECT_TRUE(check.body["valid"].asBool());
    ASSERT_FALSE(callApi(kApi, 1, "set", params).error);
    EXPECT_EQ(getBootFiles()["uefi64File"], "ipxe.efi");
    // Switched off, the files warn of nothing.
    const ApiReply off = callApi(kApi, 1, "check", request(R"("enable": false, "uefi64File": "ipxe.efi")"));
    // The PXE subnet is still on and the stored boot files are enabled, so the check goes by the
    // enable in its request.
    EXPECT_EQ(off.body["problems"].size(), 0u) << off.body.toStyledString();
}

// A set over boot files that changed since the caller's Revision get is
// refused and writes nothing.
TEST_F(BootFilesTest, StaleRevisionIsRefused)
{
    const Json::Value loaded =
        callApi("ORVA.Core.Network.DHCPServer.Revision", 1, "get", parseJson(R"({"ifname": "eth0"})")).body;
    // The revision is a string even before this test has stored any boot files, so a first set can
    // be guarded too.
    ASSERT_TRUE(loaded["netboot"].isString());
    Json::Value set = request(R"("enable": true, "biosFile": "pxelinux.0")");
    // Current for the first set, which then changes the files and so makes this same value stale
    // for the second.
    set["revision"] = loaded["netboot"];
    ASSERT_FALSE(callApi(kApi, 1, "set", set).error);
    set["biosFile"] = "undionly.kpxe";
    // The code is 4300 and not the 4302 of bad values: the request is well formed, but the stored
    // state has moved on.
    expectErrorReply(callApi(kApi, 1, "set", set), 4300,
                     "the network boot files changed since they were loaded; reload them");
    EXPECT_EQ(getBootFiles()["biosFile"], "pxelinux.0");
}

// The pair is one of the module's settings files: a backup holds it as
// stored, and a restore of a backup without it removes it.
TEST_F(BootFilesTest, ThePairIsInTheBackup)
{
    ASSERT_FALSE(callApi(kApi, 1, "set", request(R"("enable": true, "biosFile": "pxelinux.0")")).error);
    Json::Value document = callApi("ORVA.Core.Network.DHCPServer.Backup", 1, "get", parseJson("{}")).body;
    // The backup keys its files by bare name, without the /etc/dhcpd directory.
    EXPECT_EQ(document["files"]["netboot-eth0.conf"], root.read(kConf));
    EXPECT_EQ(document["files"]["netboot-eth0.info"], kEnabledInfo);
    // Both halves are taken out, so the document describes a state in which no network boot was
    // stored.
    document["files"].removeMember("netboot-eth0.conf");
    document["files"].removeMember("netboot-eth0.info");
    Json::Value restore(Json::objectValue);
    restore["document"] = document;
    const ApiReply restored = callApi("ORVA.Core.Network.DHCPServer.Backup", 1, "restore", restore);
    ASSERT_FALSE(restored.error) << restored.body.toStyledString() << logText();
    // The set above created the pair, so its absence shows that restore deletes what the document
    // lacks and does not merely write what it holds.
    EXPECT_FALSE(root.exists(kConf));
    EXPECT_FALSE(root.exists(kInfo));
}

} // namespace
