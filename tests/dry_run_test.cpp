// The dry runs as a table: request -> the problems expected, each with its
// severity and member path; and that a dry run writes and restarts nothing.
#include "api_reply.h"
#include "lease_actions_fixture.h"

namespace {

using namespace orva_test;

// Sends JSON requests to the "check" action of the settings, reservation and PXE APIs and compares
// the reply with what each row of one table expects. The small text builders assemble the
// requests, cases() pairs each with its problems, and the fixture lays out the stored state that
// the warnings depend on. One test walks the table and judges the replies, another walks it again
// and only looks at what is left on disk, so a new row is covered by both. A row that gives three
// texts leaves the code at its default.
struct Expected {
    const char* severity;
    const char* path;
    const char* descStart; // the sentence begins so
    const char* code = ""; // "" : not looked at
};

// One request and the complete list of problems its check must report; an empty list means that
// neither an error nor a warning is expected. The texts are borrowed pointers, so whatever they
// point to has to outlive the table.
struct Case {
    const char* name;
    const char* api;
    const char* params;
    // Compared by position, so a row must follow the order of the reply, which is not the order of
    // the members in the request. Every row that holds both kinds puts its errors before its
    // warnings, even when the warning belongs to an earlier entry.
    std::vector<Expected> problems;
};

// eth0: 10.213.0.1/24 with its subnet 10.213.0.100-149 on; eth1: 10.9.0.1/24
// with 10.9.0.50-99 on (laid out below).
const char* kSettingsHead = R"("ifname": "eth0", "enable": true, "leasetime": 60, "pdns": "10.213.0.1", )";

// The subnets are JSON entries already joined by commas; an empty text gives an empty list. The
// opening brace must stay the first character, because the row about an ignored revision cuts it
// off with substr(1) and puts its own head in front.
std::string settings(const std::string& subnets)
{
    // The brace is made a std::string first because two plain C strings cannot be added with +.
    return std::string("{") + kSettingsHead + "\"subnetData\": [" + subnets + "]}";
}

std::string subnet(const std::string& start, const std::string& end, const std::string& gateway = "10.213.0.1")
{
    return R"({"activated": true, "pxe": false, "startip": ")" + start + R"(", "endip": ")" + end +
           R"(", "netmask": "255.255.255.0", "gateway": ")" + gateway + "\"}";
}

// count copies of an entry, comma separated.
std::string repeated(const std::string& entry, int count)
{
    std::string list;
    // The comma goes before each copy but the first, since a trailing one would be no valid JSON.
    // The table asks for 65 copies, one more than the 64 allowed, and each has the bad gateway
    // "gw": a check that went on into the entries would report more than the single problem
    // expected.
    for (int i = 0; i < count; ++i)
        list += (i == 0 ? "" : ",") + entry;
    return list;
}

const char* kSettingsApi = "ORVA.Core.Network.DHCPServer";
const char* kReservationApi = "ORVA.Core.Network.DHCPServer.Reservation";
const char* kPxeApi = "ORVA.Core.Network.DHCPServer.PXE";

std::vector<Case> cases()
{
    // Left open after the last comma: each row that uses it appends at least the range and the
    // closing brace.
    const std::string pxeHead = R"({"ifname": "eth0", "enable": true, "netmask": "255.255.255.0",
                                   "gateway": "10.213.0.1", "dns": "10.213.0.1", )";
    // Static, so that the pointers handed out by keep still hold after cases() has returned. A
    // second call appends its texts after those of the first.
    static std::vector<std::string> texts;
    // Stores a built request and returns a pointer to it, since the pointer of a temporary string
    // would dangle once its row is made. Growing the vector moves the strings, and the pointers
    // stay good because texts of this length live on the heap and their buffer moves along; a text
    // short enough to be held inside the string object would change its address. Requests written
    // as plain literals need no keep.
    const auto keep = [](const std::string& t) {
        texts.push_back(t);
        return texts.back().c_str();
    };
    return {
        {"a good settings request", kSettingsApi, keep(settings(subnet("10.213.0.100", "10.213.0.149"))), {}},
        {"every refused entry at once, and the warnings of the others",
         kSettingsApi,
         keep(settings(subnet("10.213.0.100", "x") + "," + subnet("10.213.0.10", "10.213.0.20", "gw") + "," +
                       subnet("10.8.0.10", "10.8.0.20"))),
         {{"error", "subnetData[0].endip", "subnetData[0].endip is not an IPv4 address", "refused"},
          {"error", "subnetData[1].gateway", "subnetData[1].gateway is not an IPv4 address"},
          {"warning", "subnetData[2].startip", "no address of eth0 lies in 10.8.0.0/24", "range-no-address"},
          {"warning", "subnetData[2].gateway", "the gateway 10.213.0.1 lies outside the subnet 10.8.0.0/24",
           "gateway-outside-subnet"}}},
        {"a shared member and an empty list",
         kSettingsApi,
         R"({"ifname": "eth0", "leasetime": 60, "subnetData": []})",
         {{"error", "pdns", "no pdns parameter"}, {"error", "", "no subnet found"}}},
        {"interface-wide errors hide neither each other nor the entries'",
         kSettingsApi,
         keep(std::string(R"({"ifname": "eth0", "pdns": "dns", "sdns": 5, "domain": "a b", "leasetime": -1, )") +
              R"("subnetData": [)" + subnet("10.213.0.100", "10.213.0.90") + "," +
              subnet("10.213.0.10", "10.213.0.20", "10.213.0.255") + "]}"),
         {{"error", "sdns", "sdns is not a string"},
          {"error", "leasetime", "leasetime must be 0 to 35791394 minutes"},
          {"error", "pdns", "pdns is not an IPv4 address"},
          {"error", "domain", "domain is not a valid domain name"},
          {"error", "subnetData[0]", "subnetData[0]: startip to endip is no range"},
          {"warning", "subnetData[1].gateway", "the gateway 10.213.0.255 is the broadcast address of 10.213.0.0/24",
           "gateway-broadcast"}}},
        {"a gateway outside its subnet, and one on the network address",
         kSettingsApi,
         keep(settings(subnet("10.213.0.100", "10.213.0.149", "10.9.0.1") + "," +
                       subnet("10.213.0.160", "10.213.0.169", "10.213.0.0"))),
         {{"warning", "subnetData[0].gateway", "the gateway 10.9.0.1 lies outside the subnet 10.213.0.0/24",
           "gateway-outside-subnet"},
          {"warning", "subnetData[1].gateway", "the gateway 10.213.0.0 is the network address of 10.213.0.0/24",
           "gateway-network"}}},
        {"entries refused by their shape, a member's type, a line break and an empty member",
         kSettingsApi,
         keep(settings(R"(5, {"activated": "yes"}, )" + subnet("10.213.0.100", "10.213.0.149", "10.213.0.1\\n") +
                       "," + subnet("10.213.0.100", "10.213.0.149", ""))),
         {{"error", "subnetData[0]", "subnetData[0] is not an object", "refused"},
          {"error", "subnetData[1].activated", "subnetData[1].activated is not a boolean"},
          {"error", "subnetData[2].gateway", "subnetData[2].gateway holds a line break or NUL"},
          {"error", "subnetData[3]", "subnet cannot have empty member"}}},
        {"an empty member named by no entry's text",
         kSettingsApi,
         keep(settings(subnet("10.213.0.100", "10.213.0.149", ""))),
         {{"error", "", "subnet cannot have empty member"},
          {"error", "subnetData[0]", "subnet cannot have empty member"}}},
        {"a list that is no list",
         kSettingsApi,
         keep(std::string("{") + kSettingsHead + R"("subnetData": 7})"),
         {{"error", "subnetData", "subnetData is not an array"}}},
        {"no interface",
         kSettingsApi,
         R"({"pdns": "10.213.0.1", "subnetData": []})",
         {{"error", "ifname", "no ifname parameter"}}},
        {"an interface whose name cannot be a file name",
         kSettingsApi,
         R"({"ifname": "a/b", "pdns": "10.213.0.1", "subnetData": []})",
         {{"error", "", "no interface name!"}}},
        {"an unknown interface",
         kSettingsApi,
         R"({"ifname": "eth7", "pdns": "10.213.0.1", "subnetData": []})",
         {{"error", "ifname", "ifname not exist"}}},
        {"a range on no address of the interface",
         kSettingsApi,
         keep(settings(subnet("10.8.0.10", "10.8.0.20"))),
         {{"warning", "subnetData[0].startip", "no address of eth0 lies in 10.8.0.0/24"},
          {"warning", "subnetData[0].gateway", "the gateway 10.213.0.1 lies outside the subnet 10.8.0.0/24"}}},
        {"overlaps on one interface and across",
         kSettingsApi,
         keep(settings(subnet("10.213.0.100", "10.213.0.149") + "," + subnet("10.213.0.140", "10.213.0.160") + "," +
                       R"({"activated": true, "pxe": false, "startip": "10.9.0.60", "endip": "10.9.0.70",
                               "netmask": "255.255.0.0", "gateway": "10.9.0.1"})")),
         {{"warning", "subnetData[1].startip", "the range 10.213.0.140-10.213.0.160 overlaps subnetData[0]"},
          {"warning", "subnetData[2].startip", "no address of eth0 lies in 10.9.0.0/16"},
          {"warning", "subnetData[2].startip", "the range 10.9.0.60-10.9.0.70 overlaps subnet 0 of eth1"}}},
        {"the network, broadcast and own address in a range",
         kSettingsApi,
         keep(settings(subnet("10.213.0.0", "10.213.0.255"))),
         {{"warning", "subnetData[0].startip", "the range holds the network address 10.213.0.0"},
          {"warning", "subnetData[0].endip", "the range holds the broadcast address 10.213.0.255"},
          {"warning", "subnetData[0].startip", "the range holds the appliance's own address 10.213.0.1"}}},
        // The set refuses such a list at once; checking each entry against
        // the whole list would cost the square of a list that fills the
        // request size limit.
        {"more subnets than an interface may have",
         kSettingsApi,
         keep(settings(repeated(subnet("10.213.0.100", "10.213.0.149", "gw"), 65))),
         {{"error", "subnetData", "subnetData holds more than 64 subnets"}}},
        {"good reservations",
         kReservationApi,
         R"({"reservationData": [{"mac": "02:13:00:00:00:20", "ip": "10.213.0.20"}]})",
         {}},
        {"every refused reservation at once",
         kReservationApi,
         R"({"reservationData": [{"mac": "zz", "ip": "10.213.0.20"}, {"mac": "02:13:00:00:00:21"},
                                 {"mac": "02:13:00:00:00:22", "ip": "10.213.0.22", "hostname": "my pc"},
                                 {"mac": "02:13:00:00:00:23", "ip": "10.213.0.22"}]})",
         {{"error", "reservationData[0].mac", "\"zz\" is no MAC address", "refused"},
          {"error", "reservationData[1].ip", "ip is missing"},
          {"error", "reservationData[2].hostname", "\"my pc\" is no host name"}}},
        {"a MAC address a byte short or long, also when given as a client identifier",
         kReservationApi,
         R"({"reservationData": [{"mac": "02:13:00:00:20", "ip": "10.213.0.20"},
                                 {"mac": "02:13:00:00:00:21:01", "ip": "10.213.0.21"},
                                 {"clid": "02:13:00:00:22", "ip": "10.213.0.22", "hostname": "pc"},
                                 {"clid": "00:01:00:01:aa", "ip": "fd00::10"}]})",
         {{"error", "reservationData[0].mac", "a MAC address has six bytes", "mac-bytes"},
          {"error", "reservationData[1].mac", "a MAC address has six bytes", "mac-bytes"},
          {"error", "reservationData[2].clid", "a MAC address has six bytes", "mac-bytes"}}},
        {"no list",
         kReservationApi,
         R"({"reservationData": 5})",
         {{"error", "reservationData", "reservationData is not an array"}}},
        {"one client twice in another letter case",
         kReservationApi,
         R"({"reservationData": [{"mac": "02:13:00:00:00:AA", "ip": "10.213.0.20"},
                                 {"mac": "02:13:00:00:00:aa", "ip": "10.213.0.21"}]})",
         {{"warning", "reservationData[1].mac", "02:13:00:00:00:aa is reserved twice"}}},
        {"one IPv6 address twice",
         kReservationApi,
         R"({"reservationData": [{"clid": "00:01:aa", "ip": "fd00::10"}, {"clid": "00:01:bb", "ip": "fd00:0::10"}]})",
         {{"warning", "reservationData[1].ip", "fd00:0::10 is reserved twice"}}},
        {"outside every subnet, inside a range, special addresses",
         kReservationApi,
         R"({"reservationData": [{"mac": "02:13:00:00:00:20", "ip": "10.7.0.5"},
                                 {"mac": "02:13:00:00:00:21", "ip": "10.213.0.120"},
                                 {"mac": "02:13:00:00:00:22", "ip": "10.213.0.255"},
                                 {"mac": "02:13:00:00:00:23", "ip": "10.213.0.1"}]})",
         {{"warning", "reservationData[0].ip", "10.7.0.5 lies outside every subnet"},
          {"warning", "reservationData[1].ip", "10.213.0.120 lies inside the dynamic range"},
          {"warning", "reservationData[2].ip", "10.213.0.255 is the broadcast address of 10.213.0.0/24"},
          {"warning", "reservationData[3].ip", "10.213.0.1 is the appliance's own address"}}},
        {"an address leased to another client",
         kReservationApi,
         R"({"reservationData": [{"mac": "02:13:00:00:00:20", "ip": "10.213.0.137"},
                                 {"mac": "02:13:00:00:00:10", "ip": "10.213.0.137"}]})",
         {{"error", "reservationData[1].ip", "IPv4 address 10.213.0.137 is reserved twice"},
          {"warning", "reservationData[0].ip", "10.213.0.137 lies inside the dynamic range"},
          {"warning", "reservationData[0].ip", "10.213.0.137 is leased to 02:13:00:00:00:10"}}},
        {"a good PXE range",
         kPxeApi,
         keep(pxeHead + R"("startip": "10.213.0.150", "endip": "10.213.0.199", "bootloader": "pxelinux.0"})"),
         {}},
        {"a refused PXE request",
         kPxeApi,
         keep(pxeHead + R"("startip": "10.213.0.150", "endip": "x"})"),
         {{"error", "endip", "endip is not an IPv4 address"}}},
        {"a PXE range over a subnet",
         kPxeApi,
         keep(pxeHead + R"("startip": "10.213.0.120", "endip": "10.213.0.160"})"),
         {{"warning", "startip", "the range 10.213.0.120-10.213.0.160 overlaps subnet 0 of eth0", "range-overlap"}}},
        {"every refused PXE member at once, a revision ignored",
         kPxeApi,
         R"({"ifname": "eth0", "enable": true, "startip": "10.213.0.150", "endip": "x", "netmask": "255.255.255.0",
             "gateway": "gw", "dns": "10.213.0.1\n", "bootloader": "a b", "revision": "0"})",
         {{"error", "dns", "dns holds a line break"},
          {"error", "endip", "endip is not an IPv4 address"},
          {"error", "gateway", "gateway is not an IPv4 address"},
          {"error", "bootloader", "bootloader is not a boot file path"}}},
        {"a refused PXE member hides the warnings of none that came as they are",
         kPxeApi,
         R"({"ifname": "eth0", "enable": true, "startip": "10.213.0.120", "endip": "10.213.0.160",
             "netmask": "255.255.255.0", "gateway": "10.213.0.1", "dns": "d"})",
         {{"error", "dns", "dns is not an IPv4 address"},
          {"warning", "startip", "the range 10.213.0.120-10.213.0.160 overlaps subnet 0 of eth0"}}},
        {"a settings check ignores a revision",
         kSettingsApi,
         keep(std::string(R"({"revision": 5, )") + (settings(subnet("10.213.0.100", "10.213.0.149")).substr(1))),
         {}},
        {"a PXE gateway outside its subnet",
         kPxeApi,
         R"({"ifname": "eth0", "enable": true, "netmask": "255.255.255.0", "gateway": "10.9.0.1",
             "dns": "10.213.0.1", "startip": "10.213.0.150", "endip": "10.213.0.199"})",
         {{"warning", "gateway", "the gateway 10.9.0.1 lies outside the subnet 10.213.0.0/24",
           "gateway-outside-subnet"}}},
        {"PXE switched off", kPxeApi, R"({"ifname": "eth0", "enable": false})", {}},
    };
}

// Adds a second interface, a stored reservation and IPv6 to the appliance of the base fixture.
// GoogleTest makes a new fixture object for each test, so every test here starts from this layout.
class DryRunTest : public ApplianceTest {
protected:
    DryRunTest()
    {
        root.write(subnetConfFile("eth1", "eth10"),
                   subnetConfText("eth1", "eth10", "10.9.0.50,10.9.0.99,255.255.255.0,600", "10.9.0.1", "10.9.0.1"));
        root.write(subnetInfoFile("eth1", "eth10"), kEnabledInfo);
        root.write(kStatic, "dhcp-host=02:13:00:00:00:30,,10.213.0.22,86400\n");
        // eth0 hands out IPv6 addresses on fd00::/64, where the IPv6
        // reservations below lie.
        root.write("/etc/orva/interfaces", "eth0 0 10.213.0.1/24 fd00::1/64\neth1 0 10.9.0.1/24\n");
        // The reserved fd00::10 lies on the /64 but below the range, which begins at ::100, and
        // the IPv6 rows expect no warning about its place.
        root.write("/etc/dhcpd/ipv6-eth0.conf", "interface=eth0\ndhcp-range=::100,::1ff,constructor:eth0,64,86400\n");
        root.write("/etc/dhcpd/ipv6-eth0.info", kEnabledInfo);
    }
};

TEST_F(DryRunTest, FindsEveryProblemWithItsPath)
{
    for (const Case& c : cases()) {
        SCOPED_TRACE(c.name);
        const ApiReply reply = callApi(c.api, 1, "check", parseJson(c.params));
        // Finding problems is a successful check: even a request full of errors must come back as
        // a normal reply, with the refusals in its body. A failure here ends the whole test, not
        // just the row.
        ASSERT_FALSE(reply.error) << reply.body.toStyledString();
        const Json::Value& problems = reply.body["problems"];
        EXPECT_EQ(problems.size(), c.problems.size()) << problems.toStyledString();
        // The lists are walked in step below, so a longer reply would index past the end of the
        // expected ones. The mismatch has already been reported together with the full list, and
        // the next row still runs.
        if (problems.size() != c.problems.size())
            continue;
        bool anyError = false;
        for (Json::ArrayIndex i = 0; i < problems.size(); ++i) {
            EXPECT_EQ(problems[i]["severity"].asString(), c.problems[i].severity);
            EXPECT_EQ(problems[i]["path"].asString(), c.problems[i].path);
            // Searching backwards from position 0 can only match at the very start, so this is a
            // prefix test: it yields 0 for a match and npos otherwise. The rest of the sentence
            // may change without touching the table.
            EXPECT_EQ(problems[i]["desc"].asString().rfind(c.problems[i].descStart, 0), 0u)
                << problems[i]["desc"].asString();
            if (c.problems[i].code[0] != '\0') {
                EXPECT_EQ(problems[i]["code"].asString(), c.problems[i].code);
            }
            // Taken from the expected severity and not from the reply, so a wrong severity in the
            // reply cannot also bend what "valid" is compared with.
            anyError = anyError || std::string(c.problems[i].severity) == "error";
        }
        // Only errors make a request invalid; warnings alone, or no problem at all, leave it
        // valid.
        EXPECT_EQ(reply.body["valid"].asBool(), !anyError);
    }
}

// The place of each problem comes as data as well as text.
TEST_F(DryRunTest, EachProblemNamesItsMemberAsData)
{
    ApiReply reply = callApi(kSettingsApi, 1, "check",
                             parseJson(settings(subnet("10.213.0.100", "10.213.0.149") + "," +
                                                subnet("10.213.0.10", "10.213.0.20", "gw"))));
    ASSERT_EQ(reply.body["problems"].size(), 1u) << reply.body.toStyledString();
    // The index is a number, not text, and counts from zero over all entries, the good one
    // included: the bad gateway is in the second entry, so it is 1.
    EXPECT_EQ(reply.body["problems"][0]["member"], parseJson(R"(["subnetData", 1, "gateway"])"));
    reply = callApi(kSettingsApi, 1, "check", parseJson(R"({"ifname": "eth0", "subnetData": []})"));
    ASSERT_EQ(reply.body["problems"].size(), 2u) << reply.body.toStyledString();
    EXPECT_EQ(reply.body["problems"][0]["member"], parseJson(R"(["pdns"])"));
    // An empty subnet list is a problem of the request as a whole, so it names no member; the
    // table shows the same case as an empty path.
    EXPECT_EQ(reply.body["problems"][1]["member"], parseJson("[]"));
    // A warning carries its member and code in the same way as an error.
    reply = callApi(kReservationApi, 1, "check",
                    parseJson(R"({"reservationData": [{"mac": "02:13:00:00:00:20", "ip": "10.7.0.5"}]})"));
    ASSERT_EQ(reply.body["problems"].size(), 1u);
    EXPECT_EQ(reply.body["problems"][0]["member"], parseJson(R"(["reservationData", 0, "ip"])"));
    EXPECT_EQ(reply.body["problems"][0]["code"], "reserved-outside");
}

// Runs the whole table, including the requests without problems, which are the ones a real set
// would have carried out.
TEST_F(DryRunTest, WritesAndRestartsNothing)
{
    // Catches files added or removed; the contents are compared separately for the files read here
    // and for the stored reservations.
    const std::vector<std::string> before = root.list("/etc/dhcpd");
    const std::string conf = root.read(subnetConfFile("eth0", "eth00"));
    const std::string log = root.read(kLog);
    // The replies are dropped on purpose, as the table test judges them.
    for (const Case& c : cases())
        callApi(c.api, 1, "check", parseJson(c.params));
    EXPECT_EQ(root.list("/etc/dhcpd"), before);
    EXPECT_EQ(root.read(subnetConfFile("eth0", "eth00")), conf);
    EXPECT_EQ(root.read(kLog), log);
    EXPECT_EQ(root.read(kStatic), "dhcp-host=02:13:00:00:00:30,,10.213.0.22,86400\n");
    // An absolute count, not a difference, so the fixture's setup must not run the network script
    // either.
    EXPECT_EQ(root.networkScriptRuns(), 0);
}

} // namespace
