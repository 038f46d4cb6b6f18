// The PXE API: get, set (network boot on one interface at a time) and list.
#include "module_test.h"

#include "conf/boot_values.h"
#include "conf_files.h"
#include "dnsmasq_check.h"
#include "named_process.h"
#include "unit_log.h"

#include <filesystem>
#include <functional>
#include <map>
#include <syslog.h>

namespace {

using orva_test::callApi;
using orva_test::ModuleTest;

constexpr const char* kPxeApi = "ORVA.Core.Network.DHCPServer.PXE";

// The interface name and the tag are separate parts of the file name. An ordinary subnet's tag is
// the interface name with its index appended, so subnet 0 of eth0 is dhcpd-eth0-eth00.conf, while
// the PXE subnet of any interface has the fixed tag "pxe". The path is the appliance's; root maps
// it into the test's own directory.
std::string confPath(const std::string& ifname, const std::string& tag)
{
    return "/etc/dhcpd/dhcpd-" + ifname + "-" + tag + ".conf";
}

std::string infoPath(const std::string& ifname, const std::string& tag)
{
    return "/etc/dhcpd/dhcpd-" + ifname + "-" + tag + ".info";
}

// This is the whole content of a .info file, final newline included. The tests compare files with
// it byte for byte, so an additional line or a missing line end in what the module writes fails
// them.
std::string infoText(bool enable)
{
    return enable ? "enable=\"yes\"\n" : "enable=\"no\"\n";
}

// A subnet's .conf as the module writes it.
struct Subnet {
    // The defaults agree with the addresses in enableRequest, so a test that expects the request's
    // range and the stored one need state only the fields in which they differ. The lease of 86400
    // is deliberately not the 36000 that a PXE subnet gets when there is no subnet 0.
    std::string start = "192.168.1.100";
    std::string end = "192.168.1.200";
    std::string mask = "255.255.255.0";
    int lease = 86400;
    std::string gateway = "192.168.1.1";
    std::string pdns = "192.168.1.1";
    std::string sdns;
    std::string domain;
    std::string boot; // PXE subnets only
};

// Builds both the files that a test lays out and the text it expects back, so the order of the
// lines matters as much as their content. A subnet that the module must leave alone, or change in
// one field only, can be checked by calling this again with the same or the adjusted Subnet.
std::string confText(const std::string& ifname, const std::string& tag, const Subnet& s)
{
    std::string text = "interface=" + ifname + "\n";
    text += "dhcp-range=set:" + tag + "," + s.start + "," + s.end + "," + s.mask + "," + std::to_string(s.lease) +
            "\n";
    text += "dhcp-option=tag:" + tag + ",option:router," + s.gateway + "\n";
    // One domain makes two lines, the search list and the domain name; without a domain neither is
    // present, not even with an empty value.
    if (!s.domain.empty()) {
        text += "dhcp-option=tag:" + tag + ",option:domain-search," + s.domain + "\n";
        text += "dhcp-option=tag:" + tag + ",option:domain-name," + s.domain + "\n";
    }
    text += "dhcp-option=tag:" + tag + ",option:dns-server," + s.pdns + (s.sdns.empty() ? "" : "," + s.sdns) + "\n";
    // The boot file decides over two lines at once: with an empty one, the vendor class line is
    // left out together with dhcp-boot, which is what an ordinary subnet looks like.
    if (!s.boot.empty())
        text += "dhcp-boot=tag:" + tag + "," + s.boot + "\ndhcp-vendorclass=set:pxe,PXEClient\n";
    return text;
}

// A complete request that set accepts for an eligible interface. Tests change or remove one member
// of it, so that a refusal can have only that one cause; keep every value here valid.
Json::Value enableRequest(const std::string& ifname)
{
    Json::Value p(Json::objectValue);
    p["ifname"] = ifname;
    p["enable"] = true;
    p["startip"] = "192.168.1.100";
    p["endip"] = "192.168.1.200";
    p["netmask"] = "255.255.255.0";
    p["gateway"] = "192.168.1.1";
    p["dns"] = "192.168.1.1";
    p["bootloader"] = "netboot.0";
    return p;
}

// Takes a Json::Value rather than a string so that a test can also send a number, null or an empty
// name as "ifname".
Json::Value ifnameRequest(const Json::Value& ifname)
{
    Json::Value p(Json::objectValue);
    p["ifname"] = ifname;
    return p;
}

class PxeApiTest : public ModuleTest {
protected:
    // The recording script stands in for the network script that a restart runs. It lets
    // networkScriptRuns() count the restarts, which the tests use to show that a successful set
    // restarts once and a refused one not at all.
    void SetUp() override { root.installRecordingNetworkScript(); }

    // The settings live in the .conf and the switch in the .info, so a test can tell a subnet that
    // was switched off (only its .info differs) from one whose settings were rewritten.
    void writePair(const std::string& ifname, const std::string& tag, const Subnet& s, bool enable)
    {
        root.write(confPath(ifname, tag), confText(ifname, tag, s));
        root.write(infoPath(ifname, tag), infoText(enable));
    }

    // Lays out a PXE pair with the lease time that the module itself uses when no subnet 0
    // supplies one. Giving each interface its own boot file lets a test notice settings that end
    // up on the wrong interface.
    void writePxe(const std::string& ifname, bool enable, const std::string& boot = "netboot.0")
    {
        Subnet s;
        s.lease = 36000;
        s.boot = boot;
        writePair(ifname, "pxe", s, enable);
    }

    // Every file of the configuration directory with its content, but the
    // configuration lock, which the first write makes.
    std::map<std::string, std::string> snapshot() const
    {
        // The keys are bare file names such as "dhcpd-bond0-pxe.conf", not paths. Comparing two of
        // these maps finds created and deleted files as well as changed ones, which is how the
        // tests show that a refused or failed call left nothing behind.
        std::map<std::string, std::string> files;
        for (const std::string& name : root.list("/etc/dhcpd"))
            files[name] = root.read("/etc/dhcpd/" + name);
        return orva_test::withoutLock(files);
    }
};

// The tests compare this with the whole reply, so a member that get or list adds or drops fails
// them. The lease time, the domain and the secondary DNS server are not part of the reply.
Json::Value pxeObject(const std::string& ifname, bool enable, const std::string& start, const std::string& end,
                      const std::string& mask, const std::string& gateway, const std::string& dns,
                      const std::string& boot)
{
    Json::Value o(Json::objectValue);
    o["ifname"] = ifname;
    o["enable"] = enable;
    o["startip"] = start;
    o["endip"] = end;
    o["netmask"] = mask;
    o["gateway"] = gateway;
    o["dns"] = dns;
    o["bootloader"] = boot;
    return o;
}

// Unset settings are expected as empty strings, not as null or absent members, so a caller finds
// the same eight members whether or not the interface has PXE files.
Json::Value emptyPxeObject(const std::string& ifname)
{
    return pxeObject(ifname, false, "", "", "", "", "", "");
}

// ---- get --------------------------------------------------------------------

// An interface without PXE files reads as switched off with empty settings.
TEST_F(PxeApiTest, GetWithoutPxeFilesIsOffAndEmpty)
{
    root.setInterfaces({{"eth0", 0}});
    const auto reply = callApi(kPxeApi, 1, "get", ifnameRequest("eth0"));
    ASSERT_TRUE(reply.reached);
    EXPECT_FALSE(reply.error) << reply.body;
    EXPECT_EQ(reply.body, emptyPxeObject("eth0"));
}

// get shows the PXE subnet's files: switch, range, router, primary DNS server, boot file.
TEST_F(PxeApiTest, GetReadsThePxeSubnet)
{
    // The pair is switched off, yet its settings must be shown. The DNS server differs from the
    // gateway, so that swapping the two would be noticed, and the lease time and secondary server
    // are set only to prove that they stay out of the reply.
    Subnet s;
    s.lease = 36000;
    s.pdns = "192.168.1.53";
    s.sdns = "8.8.8.8";
    s.boot = "pxelinux.0";
    writePair("eth0", "pxe", s, false);
    const auto reply = callApi(kPxeApi, 1, "get", ifnameRequest("eth0"));
    EXPECT_FALSE(reply.error) << reply.body;
    EXPECT_EQ(reply.body, pxeObject("eth0", false, "192.168.1.100", "192.168.1.200", "255.255.255.0", "192.168.1.1",
                                    "192.168.1.53", "pxelinux.0"));
}

// Missing, empty, mistyped and unusable interface names are bad requests.
TEST_F(PxeApiTest, GetRefusesBadInterfaceNames)
{
    struct Case {
        Json::Value params;
        const char* desc;
        const char* log;
    };
    // An array that does hold a valid name: the parameters must be an object, and a name found
    // anywhere else does not count.
    Json::Value notObject(Json::arrayValue);
    notObject.append("eth0");
    // A name that is absent, empty or not a string gives the same text in the reply and the log. A
    // name that is present but unusable as part of a file name gives two different texts, hence
    // the separate columns.
    const Case cases[] = {
        {Json::Value(Json::objectValue), "no ifname parameter", "no ifname parameter"},
        {ifnameRequest(""), "no ifname parameter", "no ifname parameter"},
        {ifnameRequest(5), "no ifname parameter", "no ifname parameter"},
        {ifnameRequest(Json::Value()), "no ifname parameter", "no ifname parameter"},
        {notObject, "no ifname parameter", "no ifname parameter"},
        {ifnameRequest("--"), "no interface name!", "WRONG interface name!"},
        {ifnameRequest("eth0/../x"), "no interface name!", "WRONG interface name!"},
        {ifnameRequest("eth0\n"), "no interface name!", "WRONG interface name!"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.params.toStyledString());
        // Several cases log the same message, so the log has to be emptied first for the count of
        // exactly one to refer to this call.
        orva_test::clearLog();
        const auto reply = callApi(kPxeApi, 1, "get", c.params);
        EXPECT_EQ(reply.code, 4302);
        EXPECT_EQ(reply.body["desc"], c.desc);
        EXPECT_EQ(orva_test::countUnitMessages(LOG_ERR, "dhcp_base", c.log), 1) << orva_test::logText();
    }
}

// A PXE .conf that exists but cannot be parsed is a failed operation.
TEST_F(PxeApiTest, GetOfDamagedPxeConfFails)
{
    // The file names its interface and router but has no dhcp-range line. Because it exists, it
    // must not be taken for an interface without PXE settings, which would read as switched off.
    root.write(confPath("eth0", "pxe"), "interface=eth0\ndhcp-option=tag:pxe,option:router,192.168.1.1\n");
    const auto reply = callApi(kPxeApi, 1, "get", ifnameRequest("eth0"));
    EXPECT_EQ(reply.code, 4300);
    EXPECT_EQ(reply.body["desc"], "cannot get dhcp server config");
    EXPECT_EQ(orva_test::countUnitMessages(LOG_ERR, "dhcp_base", "Cannot get dhcp server config on interface:eth0"),
              1)
        << orva_test::logText();
}

// ---- set --------------------------------------------------------------------

// Without an ordinary subnet of index 0 the PXE subnet gets 36000 seconds, no
// domain and one DNS server; the service is restarted and the reply is null.
TEST_F(PxeApiTest, SetOnInterfaceWithoutFirstSubnet)
{
    root.setInterfaces({{"eth0", 0}});
    const auto reply = callApi(kPxeApi, 1, "set", enableRequest("eth0"));
    ASSERT_TRUE(reply.reached);
    EXPECT_FALSE(reply.error) << reply.body;
    EXPECT_TRUE(reply.body.isNull());
    // Spelled out rather than made with confText, so this also pins the format on which that
    // helper and the other tests rely. The 36000 is the module's own choice, since the request
    // carries no lease time.
    EXPECT_EQ(root.read(confPath("eth0", "pxe")),
              "interface=eth0\n"
              "dhcp-range=set:pxe,192.168.1.100,192.168.1.200,255.255.255.0,36000\n"
              "dhcp-option=tag:pxe,option:router,192.168.1.1\n"
              "dhcp-option=tag:pxe,option:dns-server,192.168.1.1\n"
              "dhcp-boot=tag:pxe,netboot.0\n"
              "dhcp-vendorclass=set:pxe,PXEClient\n");
    EXPECT_EQ(root.read(infoPath("eth0", "pxe")), infoText(true));
    EXPECT_EQ(root.networkScriptRuns(), 1);
}

// Lease time, domain and secondary DNS server come from subnet 0; the request's
// DNS server goes into every ordinary subnet, a switched-off one keeping its .conf.
TEST_F(PxeApiTest, SetTakesSharedSettingsAndPushesTheDnsServer)
{
    root.setInterfaces({{"eth0", 0}});
    // Only values that the request cannot supply are set here: the lease time, the secondary DNS
    // server and the domain. Finding them in the PXE subnet proves that they came from subnet 0.
    Subnet first;
    first.lease = 7200;
    first.sdns = "8.8.8.8";
    first.domain = "lan";
    writePair("eth0", "eth00", first, true);
    // Its DNS server differs from the one the request will bring, so the later comparison with the
    // unchanged text really shows that a switched-off subnet is passed over.
    Subnet second;
    second.start = "192.168.1.210";
    second.end = "192.168.1.220";
    second.pdns = "10.0.0.1";
    writePair("eth0", "eth01", second, false);
    Subnet behindGap;
    behindGap.pdns = "10.0.0.3";
    writePair("eth0", "eth03", behindGap, true);

    Json::Value request = enableRequest("eth0");
    request["dns"] = "192.168.1.53";
    const auto reply = callApi(kPxeApi, 1, "set", request);
    ASSERT_FALSE(reply.error) << reply.body;

    // Copying subnet 0 works because its range, mask and gateway are the same as the request's.
    // What remains different is the DNS server, which the request decides, and the boot file.
    Subnet pxe = first;
    pxe.pdns = "192.168.1.53";
    pxe.boot = "netboot.0";
    EXPECT_EQ(root.read(confPath("eth0", "pxe")), confText("eth0", "pxe", pxe));
    Subnet pushed = first;
    pushed.pdns = "192.168.1.53";
    EXPECT_EQ(root.read(confPath("eth0", "eth00")), confText("eth0", "eth00", pushed));
    EXPECT_EQ(root.read(infoPath("eth0", "eth00")), infoText(true));
    EXPECT_EQ(root.read(confPath("eth0", "eth01")), confText("eth0", "eth01", second));
    EXPECT_EQ(root.read(infoPath("eth0", "eth01")), infoText(false));
    // A subnet behind a gap is served, so it gets the DNS server too.
    Subnet pushedBehindGap = behindGap;
    pushedBehindGap.pdns = "192.168.1.53";
    EXPECT_EQ(root.read(confPath("eth0", "eth03")), confText("eth0", "eth03", pushedBehindGap));
}

// The PXE subnet takes subnet 0's lease time as it is stored, also where
// the server settings would show or store it otherwise: not whole minutes,
// under dnsmasq's two-minute floor, 0, and the largest that fits.
TEST_F(PxeApiTest, SetCopiesTheStoredLeaseTimeAsItIs)
{
    struct Case {
        const char* stored; // subnet 0's lease field
        const char* pxe;    // the PXE subnet's
    };
    // The stored and the expected field are equal in every row. 3601 is not a multiple of 60, 90
    // lies under the floor of 120, and 2147483640 is 60 * 35791394, the last whole minute that a
    // signed 32-bit number of seconds can hold.
    const Case cases[] = {
        {"7200", "7200"}, {"3601", "3601"}, {"90", "90"}, {"120", "120"}, {"0", "0"}, {"2147483640", "2147483640"},
    };
    root.setInterfaces({{"eth0", 0}});
    for (const Case& c : cases) {
        SCOPED_TRACE(c.stored);
        // Subnet 0 is written anew for each value, because set pushes the DNS server into it and
        // may thereby store the previous round's lease time in another form.
        root.write(confPath("eth0", "eth00"),
                   std::string("interface=eth0\n"
                               "dhcp-range=set:eth00,192.168.1.10,192.168.1.50,255.255.255.0,") +
                       c.stored +
                       "\n"
                       "dhcp-option=tag:eth00,option:router,192.168.1.1\n"
                       "dhcp-option=tag:eth00,option:domain-search,office.lan\n"
                       "dhcp-option=tag:eth00,option:domain-name,office.lan\n"
                       "dhcp-option=tag:eth00,option:dns-server,192.168.1.1,8.8.4.4\n");
        root.write(infoPath("eth0", "eth00"), infoText(true));
        ASSERT_FALSE(callApi(kPxeApi, 1, "set", enableRequest("eth0")).error) << orva_test::logText();
        EXPECT_EQ(root.read(confPath("eth0", "pxe")),
                  std::string("interface=eth0\n"
                              "dhcp-range=set:pxe,192.168.1.100,192.168.1.200,255.255.255.0,") +
                      c.pxe +
                      "\n"
                      "dhcp-option=tag:pxe,option:router,192.168.1.1\n"
                      "dhcp-option=tag:pxe,option:domain-search,office.lan\n"
                      "dhcp-option=tag:pxe,option:domain-name,office.lan\n"
                      "dhcp-option=tag:pxe,option:dns-server,192.168.1.1,8.8.4.4\n"
                      "dhcp-boot=tag:pxe,netboot.0\n"
                      "dhcp-vendorclass=set:pxe,PXEClient\n");
    }
}

// A range line without a lease time (dnsmasq's one hour) is written back, and
// copied to the PXE subnet, as 3600 seconds, never as the -1 that dnsmasq refuses.
TEST_F(PxeApiTest, RangeWithoutLeaseTimeStaysAcceptable)
{
    ORVA_SKIP_WITHOUT_DNSMASQ();
    root.setInterfaces({{"eth0", 0}, {"bond0", 1}});
    // The same kind of line for the PXE subnet of a second interface, which set also has to read
    // and write back, since it switches that interface off.
    const std::string noLease = "dhcp-range=set:pxe,10.0.0.10,10.0.0.50,255.255.255.0\n";
    root.write(confPath("eth0", "eth00"), "interface=eth0\n"
                                          "dhcp-range=set:eth00,192.168.1.10,192.168.1.50,255.255.255.0\n"
                                          "dhcp-option=tag:eth00,option:router,192.168.1.1\n"
                                          "dhcp-option=tag:eth00,option:dns-server,192.168.1.1\n");
    root.write(infoPath("eth0", "eth00"), infoText(true));
    root.write(confPath("bond0", "pxe"), "interface=bond0\n" + noLease +
                                             "dhcp-option=tag:pxe,option:router,10.0.0.1\n"
                                             "dhcp-option=tag:pxe,option:dns-server,10.0.0.1\n");
    root.write(infoPath("bond0", "pxe"), infoText(true));

    // This one call reaches all three files: it creates the PXE subnet of eth0, rewrites eth00 to
    // push the DNS server, and rewrites bond0's PXE pair to switch it off. Each is a way in which
    // a missing lease time could get into a file.
    ASSERT_FALSE(callApi(kPxeApi, 1, "set", enableRequest("eth0")).error);
    // The searched text includes the comma before the field and the line end after it, so 3600
    // must be the entire field and not the beginning of a longer number.
    EXPECT_NE(root.read(confPath("eth0", "pxe")).find(",255.255.255.0,3600\n"), std::string::npos);
    EXPECT_NE(root.read(confPath("eth0", "eth00")).find(",255.255.255.0,3600\n"), std::string::npos);
    EXPECT_NE(root.read(confPath("bond0", "pxe")).find(",255.255.255.0,3600\n"), std::string::npos);
    EXPECT_EQ(orva_test::dnsmasqRefusal(orva_test::dhcpdFragments(root)), "");
}

// An unreadable subnet 0 stops the call before the PXE subnet is written.
TEST_F(PxeApiTest, DamagedFirstSubnetFailsBeforeWriting)
{
    // Without a dhcp-range line the subnet cannot be parsed. As the lease time, domain and
    // secondary DNS server are to come from it, set must stop instead of falling back to the
    // values used when subnet 0 does not exist.
    root.write(confPath("eth0", "eth00"), "interface=eth0\n");
    const auto reply = callApi(kPxeApi, 1, "set", enableRequest("eth0"));
    EXPECT_EQ(reply.code, 4300);
    EXPECT_EQ(reply.body["desc"], "cannot read global setting");
    EXPECT_EQ(orva_test::countUnitMessages(LOG_ERR, "dhcp_base", "Cannot read Global setting on eth0 eth00"), 1)
        << orva_test::logText();
    EXPECT_FALSE(root.exists(confPath("eth0", "pxe")));
    EXPECT_EQ(root.networkScriptRuns(), 0);
}

// Switching network boot on switches it off on every other eligible interface
// with PXE files (boot lines kept); wireless and bridge interfaces are left alone.
TEST_F(PxeApiTest, SetIsExclusiveAcrossEligibleInterfaces)
{
    // The number is the interface type. Types 0, 1 and 3 may serve network boot, 2 and 4 may not.
    // eth1 is eligible but gets no PXE files, to show that set neither fails on it nor creates
    // files for it.
    root.setInterfaces({{"eth0", 0}, {"bond0", 1}, {"wlan0", 2}, {"eth0.10", 3}, {"br0", 4}, {"eth1", 0}});
    for (const char* ifname : {"bond0", "wlan0", "eth0.10", "br0"})
        writePxe(ifname, true, std::string("boot-") + ifname + ".0");
    const auto before = snapshot();

    const auto reply = callApi(kPxeApi, 1, "set", enableRequest("eth0"));
    ASSERT_FALSE(reply.error) << reply.body;

    // Only the switch may differ. The .conf is compared with the copy taken before the call, so
    // the interface's own boot file and range are still there when it is switched on again.
    for (const char* ifname : {"bond0", "eth0.10"}) {
        SCOPED_TRACE(ifname);
        EXPECT_EQ(root.read(infoPath(ifname, "pxe")), infoText(false));
        EXPECT_EQ(root.read(confPath(ifname, "pxe")), before.at("dhcpd-" + std::string(ifname) + "-pxe.conf"));
    }
    for (const char* ifname : {"wlan0", "br0"}) {
        SCOPED_TRACE(ifname);
        EXPECT_EQ(root.read(infoPath(ifname, "pxe")), infoText(true));
    }
    EXPECT_EQ(root.read(infoPath("eth0", "pxe")), infoText(true));
    // An eligible interface without PXE files has nothing to switch off. It is logged once and
    // skipped, and the call still succeeds and restarts.
    EXPECT_FALSE(root.exists(confPath("eth1", "pxe")));
    EXPECT_EQ(orva_test::countUnitMessages(LOG_ERR, "dhcp_base", "Cannot read pxe setting on eth1"), 1)
        << orva_test::logText();
    EXPECT_EQ(root.networkScriptRuns(), 1);
}

// Switching on is refused for an interface the platform does not list or whose
// type does not serve network boot; switching off only for one it does not list
// (a listed interface of any type may be switched off). Nothing is written then.
TEST_F(PxeApiTest, SetOnUnlistedOrIneligibleInterface)
{
    root.setInterfaces({{"wlan0", 2}, {"eth0", 0}});
    // Both pairs start switched on, so a refused call that went on to switch off the other
    // interfaces would show in the snapshot.
    writePxe("eth0", true);
    writePxe("wlan0", true);
    const auto before = snapshot();
    // In each row the reply's text is also the logged one. The name ".." contains no slash and so
    // is turned down for not being listed, whereas "../x" elsewhere in these tests is refused as a
    // name.
    const struct {
        const char* ifname;
        bool enable;
        const char* desc;
    } refused[] = {
        {"wlan0", true, "interface cannot serve network boot"},
        {"eth9", true, "ifname not exist"},
        {"nosuch", false, "ifname not exist"},
        {"..", true, "ifname not exist"},
        {"..", false, "ifname not exist"},
    };
    for (const auto& k : refused) {
        SCOPED_TRACE(std::string(k.ifname) + (k.enable ? " on" : " off"));
        orva_test::clearLog();
        Json::Value request = enableRequest(k.ifname);
        request["enable"] = k.enable;
        const auto reply = callApi(kPxeApi, 1, "set", request);
        EXPECT_EQ(reply.code, 4302);
        EXPECT_EQ(reply.body["desc"], k.desc);
        EXPECT_EQ(orva_test::countUnitMessages(LOG_ERR, "dhcp_base", k.desc), 1) << orva_test::logText();
        EXPECT_EQ(snapshot(), before);
    }
    EXPECT_EQ(root.networkScriptRuns(), 0);

    // Switching off needs no range, gateway, DNS server or boot file: the stored settings stay,
    // and only the switch is written.
    Json::Value off = ifnameRequest("wlan0");
    off["enable"] = false;
    ASSERT_FALSE(callApi(kPxeApi, 1, "set", off).error);
    EXPECT_EQ(root.read(infoPath("wlan0", "pxe")), infoText(false));
    EXPECT_EQ(root.read(infoPath("eth0", "pxe")), infoText(false));
}

// Switching off keeps the interface's fragment whole, boot lines included, and
// still switches off the other interfaces.
TEST_F(PxeApiTest, SetOffKeepsTheBootLines)
{
    root.setInterfaces({{"eth0", 0}, {"bond0", 1}});
    // The PXE subnet is made through set itself rather than with writePxe, so the fragment that
    // must survive is exactly what the module produces.
    ASSERT_FALSE(callApi(kPxeApi, 1, "set", enableRequest("eth0")).error);
    const std::string fragment = root.read(confPath("eth0", "pxe"));
    // This has to come after the call above, which would otherwise already have switched bond0 off
    // and left nothing for the second call to do.
    writePxe("bond0", true);

    Json::Value request = ifnameRequest("eth0");
    request["enable"] = false;
    const auto reply = callApi(kPxeApi, 1, "set", request);
    ASSERT_FALSE(reply.error) << reply.body;
    EXPECT_EQ(root.read(infoPath("eth0", "pxe")), infoText(false));
    EXPECT_EQ(root.read(confPath("eth0", "pxe")), fragment);
    EXPECT_EQ(root.read(infoPath("bond0", "pxe")), infoText(false));
    EXPECT_EQ(root.networkScriptRuns(), 2);
}

// Switching off without a name (or a listed one without PXE files) writes nothing
// for it, switches off every eligible interface and succeeds.
TEST_F(PxeApiTest, SetOffWithoutNameSwitchesEveryInterfaceOff)
{
    root.setInterfaces({{"eth0", 0}, {"bond0", 1}, {"eth5", 0}});
    // The four requests below differ in what they leave out. The empty object has no "enable"
    // either, and a missing switch counts as off.
    Json::Value off(Json::objectValue);
    off["enable"] = false;
    Json::Value emptyName = off;
    emptyName["ifname"] = "";
    Json::Value noFiles = off;
    noFiles["ifname"] = "eth5";
    // No test runs "named" meanwhile: the restart decides the DNS placeholder.
    const orva_test::NamedProcess noNamed;
    for (const Json::Value& request : {Json::Value(Json::objectValue), off, emptyName, noFiles}) {
        SCOPED_TRACE(request.toStyledString());
        // Each request switches both interfaces off, so they are switched on again before the next
        // one; otherwise later rounds would pass without doing anything.
        writePxe("eth0", true);
        writePxe("bond0", true);
        const int runs = root.networkScriptRuns();
        const auto reply = callApi(kPxeApi, 1, "set", request);
        ASSERT_FALSE(reply.error) << reply.body;
        EXPECT_EQ(root.read(infoPath("eth0", "pxe")), infoText(false));
        EXPECT_EQ(root.read(infoPath("bond0", "pxe")), infoText(false));
        // The two pairs and the configuration lock.
        EXPECT_EQ(root.list("/etc/dhcpd").size(), 5u);
        EXPECT_EQ(root.networkScriptRuns(), runs + 1);
    }
}

// Every bad request is refused with 4302 before anything is written or restarted.
TEST_F(PxeApiTest, SetRefusesBadRequestsBeforeWriting)
{
    root.setInterfaces({{"eth0", 0}, {"bond0", 1}});
    writePair("eth0", "eth00", Subnet(), true);
    writePxe("bond0", true);
    Subnet ap;
    ap.start = "10.10.10.100";
    ap.end = "10.10.10.200";
    ap.gateway = "10.10.10.1";
    ap.pdns = "10.10.10.1";
    writePair("lbr0", "lbr0", ap, true);

    struct Case {
        // The source line of the row, put into the trace: many rows share a key and a message, so
        // this is what identifies the one that failed.
        int line;
        const char* key; // nullptr: the request stays whole
        Json::Value value;
        const char* desc;
        const char* log; // nullptr: nothing logged
    };
    // Marks a member to be taken out of the request. Null cannot serve for this, because a member
    // that is present but null is a case of its own with a different message ("is not a string"
    // instead of "no ... parameter").
    const Json::Value remove = Json::Value("<remove>");
    // Some rows sit right on a limit. A boot file of 1007 characters is refused, while 1006 is
    // accepted in WhatSetWritesIsAcceptedByDnsmasq. The interface name has 16 characters, one more
    // than Linux allows. The DNS value is built with an explicit length of 13, the 11 characters
    // of the address plus a zero byte and "x", since a plain literal would end at the zero byte.
    const Case cases[] = {
        {__LINE__, "startip", "192.168.1", "startip is not an IPv4 address", "startip is not an IPv4 address"},
        {__LINE__, "endip", "192.168.1.256", "endip is not an IPv4 address", "endip is not an IPv4 address"},
        {__LINE__, "gateway", "", "gateway is not an IPv4 address", "gateway is not an IPv4 address"},
        {__LINE__, "gateway", "router.lan", "gateway is not an IPv4 address", "gateway is not an IPv4 address"},
        {__LINE__, "dns", "192.168.1.1,8.8.8.8", "dns is not an IPv4 address", "dns is not an IPv4 address"},
        {__LINE__, "dns", " 192.168.1.1", "dns is not an IPv4 address", "dns is not an IPv4 address"},
        {__LINE__, "dns", "192.168.01.1", "dns is not an IPv4 address", "dns is not an IPv4 address"},
        {__LINE__, "netmask", "255.0.255.0", "netmask is not a netmask", "netmask is not a netmask"},
        {__LINE__, "netmask", "0.0.0.0", "netmask is not a netmask", "netmask is not a netmask"},
        {__LINE__, "endip", "192.168.2.200", "startip and endip are no range of one subnet",
         "startip and endip are no range of one subnet"},
        {__LINE__, "startip", "192.168.1.201", "startip and endip are no range of one subnet",
         "startip and endip are no range of one subnet"},
        {__LINE__, "bootloader", "boot loader.0", "bootloader is not a boot file path that dnsmasq can serve",
         "bootloader is not a boot file path that dnsmasq can serve"},
        {__LINE__, "bootloader", "a #b", "bootloader is not a boot file path that dnsmasq can serve",
         "bootloader is not a boot file path that dnsmasq can serve"},
        {__LINE__, "bootloader", "pxe\"linux.0", "bootloader is not a boot file path that dnsmasq can serve",
         "bootloader is not a boot file path that dnsmasq can serve"},
        {__LINE__, "bootloader", "pxelinux.0,server", "bootloader is not a boot file path that dnsmasq can serve",
         "bootloader is not a boot file path that dnsmasq can serve"},
        {__LINE__, "bootloader", "tag:x", "bootloader is not a boot file path that dnsmasq can serve",
         "bootloader is not a boot file path that dnsmasq can serve"},
        {__LINE__, "bootloader", "net:x", "bootloader is not a boot file path that dnsmasq can serve",
         "bootloader is not a boot file path that dnsmasq can serve"},
        {__LINE__, "bootloader", std::string(1007, 'b'), "bootloader is not a boot file path that dnsmasq can serve",
         "bootloader is not a boot file path that dnsmasq can serve"},
        {__LINE__, "startip", "192.168.1.100\n", "startip holds a line break", "startip holds a line break"},
        {__LINE__, "bootloader", "netboot.0\r", "bootloader holds a line break", "bootloader holds a line break"},
        {__LINE__, "dns", std::string("192.168.1.1\0x", 13), "dns holds a line break", "dns holds a line break"},
        {__LINE__, "startip", 5, "startip is not a string", "startip is not a string"},
        {__LINE__, "netmask", Json::Value(), "netmask is not a string", "netmask is not a string"},
        {__LINE__, "bootloader", true, "bootloader is not a string", "bootloader is not a string"},
        {__LINE__, "gateway", remove, "no gateway parameter", "no gateway parameter"},
        {__LINE__, "ifname", 7, "no ifname parameter", "no ifname parameter"},
        {__LINE__, "enable", "yes", "enable is not a boolean", "enable is not a boolean"},
        {__LINE__, "enable", 1, "enable is not a boolean", "enable is not a boolean"},
        {__LINE__, "ifname", remove, "no interface name!", "WRONG interface name!"},
        {__LINE__, "ifname", "", "no interface name!", "WRONG interface name!"},
        {__LINE__, "ifname", "eth0/x", "no interface name!", "WRONG interface name!"},
        {__LINE__, "ifname", "eth0\r", "no interface name!", "WRONG interface name!"},
        {__LINE__, "ifname", "eth 0", "interface name cannot be used in a dnsmasq line",
         "interface name cannot be used in a dnsmasq line"},
        {__LINE__, "ifname", "eth0,bond0", "interface name cannot be used in a dnsmasq line",
         "interface name cannot be used in a dnsmasq line"},
        {__LINE__, "ifname", "eth\"0", "interface name cannot be used in a dnsmasq line",
         "interface name cannot be used in a dnsmasq line"},
        {__LINE__, "ifname", "abcdefghijklmnop", "interface name too long", "interface name too long"},
        {__LINE__, "gateway", "10.10.10.1", "isSameApSubnet", nullptr},
        {__LINE__, "startip", "10.10.10.5", "isSameApSubnet", nullptr}, // endip follows below
    };
    const auto before = snapshot();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        // Every row starts from a fresh valid request, so changes do not add up from one row to
        // the next.
        Json::Value request = enableRequest("eth0");
        if (c.value == remove)
            request.removeMember(c.key);
        else
            request[c.key] = c.value;
        if (std::string(c.key) == "startip" && c.value == "10.10.10.5")
            request["endip"] = "10.10.10.9";
        orva_test::clearLog();
        const auto reply = callApi(kPxeApi, 1, "set", request);
        EXPECT_EQ(reply.code, 4302);
        EXPECT_EQ(reply.body["desc"], c.desc);
        // Only the access point clash is answered without a log entry; for it the log must be
        // entirely empty.
        if (c.log != nullptr)
            EXPECT_EQ(orva_test::countUnitMessages(LOG_ERR, "dhcp_base", c.log), 1) << orva_test::logText();
        else
            EXPECT_TRUE(orva_test::capturedLog().empty()) << orva_test::logText();
        EXPECT_EQ(snapshot(), before);
        EXPECT_EQ(root.networkScriptRuns(), 0);
    }
    // A name that cannot be a file name is refused when switching off as well.
    Json::Value off = ifnameRequest("../x");
    off["enable"] = false;
    EXPECT_EQ(callApi(kPxeApi, 1, "set", off).body["desc"], "no interface name!");
    EXPECT_EQ(snapshot(), before);
}

// What a successful set writes is accepted by dnsmasq, every .conf of the
// directory together, and get reads the request's values back.
TEST_F(PxeApiTest, WhatSetWritesIsAcceptedByDnsmasq)
{
    ORVA_SKIP_WITHOUT_DNSMASQ();
    root.setInterfaces({{"eth0", 0}, {"bond0", 1}, {"eth0.10", 3}});
    // Subnet 0 supplies the domain and the secondary DNS server, so the PXE fragments of eth0 are
    // tried with dnsmasq in their longest form, with every optional line present.
    Subnet first;
    first.sdns = "8.8.4.4";
    first.domain = "office.lan";
    writePair("eth0", "eth00", first, true);
    Subnet second;
    second.start = "192.168.1.210";
    second.end = "192.168.1.220";
    writePair("eth0", "eth01", second, false);

    struct Case {
        const char* ifname;
        const char* start;
        const char* end;
        const char* mask;
        std::string boot;
    };
    // The rows stretch what set accepts: a range of a single address with a /32 mask, the two
    // hosts .129 and .130 of a /30, an empty boot file, and one of 1006 characters. "#" is fine
    // when no blank comes before it, and "TAG:" in capitals is not taken for a tag, though "tag:"
    // is refused.
    const Case cases[] = {
        {"eth0", "192.168.1.100", "192.168.1.200", "255.255.255.0", "netboot.0"},
        {"bond0", "10.1.0.1", "10.1.255.254", "255.255.0.0", ""},
        {"eth0.10", "172.16.0.9", "172.16.0.9", "255.255.255.255", "boot\\x64\\wdsnbp.com"},
        {"eth0", "192.168.1.129", "192.168.1.130", "255.255.255.252", "pxe/\xc3\xa9t\xc3\xa9#1.efi"},
        {"eth0", "192.168.1.100", "192.168.1.200", "255.255.255.0", std::string(1006, 'p')},
        {"bond0", "10.0.0.1", "10.0.0.2", "255.255.255.0", "TAG:x=y;$(z)!'*"},
    };
    // The files are not cleared between rows, so dnsmasq reads each new fragment together with
    // those of the earlier rows and with the ordinary subnets.
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.ifname) + " " + c.boot.substr(0, 30));
        Json::Value request = enableRequest(c.ifname);
        request["startip"] = c.start;
        request["endip"] = c.end;
        request["netmask"] = c.mask;
        // The range's ends double as gateway and DNS server, which keeps them valid for each row's
        // subnet and, where the two ends differ, lets get's answer show whether the two were
        // swapped.
        request["gateway"] = c.start;
        request["dns"] = c.end;
        request["bootloader"] = c.boot;
        const auto reply = callApi(kPxeApi, 1, "set", request);
        ASSERT_FALSE(reply.error) << reply.body;
        EXPECT_EQ(orva_test::dnsmasqRefusal(orva_test::dhcpdFragments(root)), "");
        const auto got = callApi(kPxeApi, 1, "get", ifnameRequest(c.ifname));
        EXPECT_EQ(got.body, pxeObject(c.ifname, true, c.start, c.end, c.mask, c.start, c.end, c.boot));
    }
}

// Boot files: every one that set takes is one that dnsmasq takes and get gives
// back; every other is refused without a trace in the files.
TEST_F(PxeApiTest, AcceptedBootFilesAreServedAsGiven)
{
    ORVA_SKIP_WITHOUT_DNSMASQ();
    root.setInterfaces({{"eth0", 0}});
    const std::string specials[] = {" ", "\t", "\"",       "'",    ",",    "#", " #", "\\", "=", ":", "!", "*",
                                    ";", "$",  "\xc3\xa9", "\x7f", "\x01", "[", "]",  "{",  "}", "&", "%", "@"};
    std::vector<std::string> candidates;
    // Whether a character does harm in a dnsmasq line can depend on its place, so each one is
    // tried in the middle, at the start and at the end of the name. The 24 entries make 72
    // candidates, and the prefixes below add 5.
    for (const std::string& s : specials) {
        candidates.push_back("pxe" + s + "linux.0");
        candidates.push_back(s + "pxelinux.0");
        candidates.push_back("pxelinux.0" + s);
    }
    for (const char* prefix : {"tag:", "net:", "set:", "tag", "tag:!x"})
        candidates.push_back(std::string(prefix) + "pxelinux.0");
    int taken = 0;
    int refused = 0;
    for (const std::string& boot : candidates) {
        SCOPED_TRACE("[" + boot + "]");
        // A fragment left by an accepted candidate would make the check fail that a refused one
        // leaves no file, and would hide a set that wrote nothing.
        root.remove(confPath("eth0", "pxe"));
        root.remove(infoPath("eth0", "pxe"));
        Json::Value request = enableRequest("eth0");
        request["bootloader"] = boot;
        const auto reply = callApi(kPxeApi, 1, "set", request);
        // The module's own predicate only has to agree with the reply here. That it does not
        // accept too much is settled separately, by dnsmasq taking the file and get returning the
        // same name.
        EXPECT_EQ(reply.error, !orva::isDnsmasqBootloader(boot));
        if (reply.error) {
            ++refused;
            EXPECT_EQ(reply.code, 4302);
            EXPECT_FALSE(root.exists(confPath("eth0", "pxe")));
            continue;
        }
        ++taken;
        EXPECT_EQ(orva_test::dnsmasqRefusal({root.path(confPath("eth0", "pxe"))}), "");
        EXPECT_EQ(callApi(kPxeApi, 1, "get", ifnameRequest("eth0")).body["bootloader"], boot);
    }
    // Of the 77 candidates, a fair number must fall on each side. Without these two checks the
    // loop would also pass if set refused everything, since the dnsmasq and get checks would then
    // never run.
    EXPECT_GT(taken, 20);
    EXPECT_GT(refused, 20);
}

// A file that cannot be read or written fails the call before anything is
// written: every file stays as it was, and nothing restarts.
TEST_F(PxeApiTest, SetFailuresChangeNothing)
{
    root.setInterfaces({{"eth0", 0}, {"bond0", 1}});
    // A directory where a .info should be: the pair reads, but cannot be written.
    const auto blockInfo = [&](const std::string& ifname, const std::string& tag) {
        // The file is removed first so that writing "x" beneath its path makes a directory of that
        // name. Unlike a read-only mode, this also stops a write made as root.
        root.remove(infoPath(ifname, tag));
        root.write(infoPath(ifname, tag) + "/x", "");
    };
    const std::string damaged = "interface=eth0\n";
    struct Case {
        int line;
        bool enable;
        std::function<void()> breakIt;
        const char* desc;
        const char* log;
    };
    // The rows break each step of set in turn: reading and writing the interface's own PXE pair,
    // reading and writing an ordinary subnet for the DNS push, and writing another interface's
    // pair. Even when only the last of these cannot be done, the earlier ones must not have been
    // written.
    const Case cases[] = {
        {__LINE__, false, [&] { root.write(confPath("eth0", "pxe"), damaged); }, "cannot get dhcp pxe server config",
         "Cannot get dhcp server config on interface:eth0"},
        {__LINE__, false, [&] { blockInfo("eth0", "pxe"); }, "write dhcp pxe server config files failed",
         "Write DHCP Server Config Files failed!"},
        {__LINE__, true, [&] { blockInfo("eth0", "pxe"); }, "write dhcp pxe server config files failed",
         "Write DHCP Server Config Files failed!"},
        {__LINE__, true, [&] { root.write(confPath("eth0", "eth01"), damaged); }, "cannot get dhcp server config",
         "Cannot get dhcp server config on interface:eth0"},
        {__LINE__, true, [&] { blockInfo("eth0", "eth01"); }, "write dhcp server config files failed",
         "Write DHCP Server Config Files failed!"},
        {__LINE__, true, [&] { blockInfo("bond0", "pxe"); }, "write original dhcp pxe server config files failed",
         "Write DHCP Server Config Files failed!"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        // The whole directory is rebuilt for every case, as the previous one may have left a
        // damaged .conf or a directory in place of a .info.
        std::filesystem::remove_all(root.path("/etc/dhcpd"));
        writePair("eth0", "eth00", Subnet(), true);
        Subnet second;
        second.start = "192.168.1.210";
        second.end = "192.168.1.220";
        writePair("eth0", "eth01", second, true);
        // The switches are set opposite to what switching eth0 on would bring, so any partial
        // write shows up in the snapshot.
        writePxe("eth0", false);
        writePxe("bond0", true);
        c.breakIt();
        const int runs = root.networkScriptRuns();
        // Taken after the damage was done, so the comparison below covers only what the call
        // itself changes.
        const auto before = snapshot();
        orva_test::clearLog();

        Json::Value request = enableRequest("eth0");
        request["enable"] = c.enable;
        request["dns"] = "192.168.1.53";
        const auto reply = callApi(kPxeApi, 1, "set", request);
        // 4300 stands for an operation that failed, as opposed to the 4302 that a bad request
        // gets: the requests here are valid and only the files are at fault.
        EXPECT_EQ(reply.code, 4300);
        EXPECT_EQ(reply.body["desc"], c.desc);
        EXPECT_EQ(orva_test::countUnitMessages(LOG_ERR, "dhcp_base", c.log), 1) << orva_test::logText();
        EXPECT_EQ(snapshot(), before);
        EXPECT_EQ(root.networkScriptRuns(), runs);
    }
}

// ---- list -------------------------------------------------------------------

// The list holds the eligible interfaces in platform order, those without PXE
// files as switched off; version 2 wraps it in "pxeList".
TEST_F(PxeApiTest, ListShowsEligibleInterfacesInPlatformOrder)
{
    // The order follows neither the names nor the types, so a list that was sorted by either would
    // not match the expected one.
    root.setInterfaces({{"eth1", 0}, {"wlan0", 2}, {"eth0.10", 3}, {"br0", 4}, {"bond0", 1}, {"eth0", 0}});
    writePxe("eth0", true, "a.0");
    writePxe("eth0.10", false, "b.0");
    // wlan0 has a switched-on PXE pair and must still be missing from the list: the interface's
    // type decides, not the presence of files.
    writePxe("wlan0", true, "c.0");

    Json::Value expected(Json::arrayValue);
    expected.append(emptyPxeObject("eth1"));
    expected.append(pxeObject("eth0.10", false, "192.168.1.100", "192.168.1.200", "255.255.255.0", "192.168.1.1",
                              "192.168.1.1", "b.0"));
    expected.append(emptyPxeObject("bond0"));
    expected.append(pxeObject("eth0", true, "192.168.1.100", "192.168.1.200", "255.255.255.0", "192.168.1.1",
                              "192.168.1.1", "a.0"));

    const auto v1 = callApi(kPxeApi, 1, "list");
    ASSERT_FALSE(v1.error) << v1.body;
    EXPECT_EQ(v1.body, expected);
    const auto v2 = callApi(kPxeApi, 2, "list");
    ASSERT_FALSE(v2.error) << v2.body;
    Json::Value wrapped(Json::objectValue);
    wrapped["pxeList"] = expected;
    EXPECT_EQ(v2.body, wrapped);
}

// Only ineligible interfaces: an empty list; no interface at all: 4300.
TEST_F(PxeApiTest, ListOfNoEligibleOrNoInterface)
{
    // None of the types 2, 4 and 5 can serve network boot. That is an ordinary result with nothing
    // in it, unlike the platform listing no interface, which counts as a failure.
    root.setInterfaces({{"wlan0", 2}, {"br0", 4}, {"dummy0", 5}});
    EXPECT_EQ(callApi(kPxeApi, 1, "list").body, Json::Value(Json::arrayValue));
    EXPECT_EQ(callApi(kPxeApi, 2, "list").body["pxeList"], Json::Value(Json::arrayValue));

    root.setInterfaces({});
    for (const int version : {1, 2}) {
        SCOPED_TRACE(version);
        orva_test::clearLog();
        const auto reply = callApi(kPxeApi, version, "list");
        EXPECT_EQ(reply.code, 4300);
        EXPECT_EQ(reply.body["desc"], "no interface found");
        EXPECT_EQ(orva_test::countUnitMessages(LOG_ERR, "dhcp_base", "no interface found"), 1);
    }
}

// One eligible interface with a damaged PXE .conf fails the whole list.
TEST_F(PxeApiTest, ListFailsWhenOnePxeConfIsDamaged)
{
    root.setInterfaces({{"eth0", 0}, {"bond0", 1}, {"eth1", 0}});
    writePxe("eth0", true);
    // The range is there, but the router and DNS server lines are missing. The damaged interface
    // stands between two good ones, so the list has already read one entry when it comes to it.
    root.write(confPath("bond0", "pxe"), "interface=bond0\ndhcp-range=set:pxe,10.0.0.1,10.0.0.9,255.255.255.0,60\n");
    writePxe("eth1", false);
    for (const int version : {1, 2}) {
        SCOPED_TRACE(version);
        const auto reply = callApi(kPxeApi, version, "list");
        EXPECT_EQ(reply.code, 4300);
        // The whole body is compared: it holds the description alone, without the entries already
        // read and, in version 2, without a "pxeList".
        EXPECT_EQ(reply.body, orva_test::parseJson(R"({"desc": "cannot get dhcp server config"})"));
    }
}

} // namespace
