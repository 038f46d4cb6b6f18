// The lease update: dnsmasq's expiries folded into the lease log, one
// canonical record per address, sorted by address.
#include "module_test.h"

#include "lease/lease_log.h"
#include "lease_log_support.h"

#include <syslog.h>

#include <chrono>
#include <future>
#include <string>
#include <thread>

using orva_test::countUnitMessages;
using orva_test::ModuleTest;
using orva_test::kLog;
using orva_test::kLeases;

namespace {

constexpr const char* kUnit = "orvadhcp_update_lease";

struct UpdateCase {
    int line;
    const char* what;
    std::string log;
    std::string leases;
    std::string expected;
};

} // namespace

// The worked cases: only the expiry changes, the short form gains an empty
// host name, the later line of an address wins, records sort by bytes.
TEST_F(ModuleTest, UpdateRewritesTheLogCanonically)
{
    const UpdateCase cases[] = {
        {__LINE__, "expiry taken from dnsmasq, interface kept", "1000 aa:bb:cc:dd:ee:ff 192.168.1.20 host1 eth0\n",
         "2000 aa:bb:cc:dd:ee:ff 192.168.1.20 host1 01:aa:bb:cc:dd:ee:ff\n",
         "2000 aa:bb:cc:dd:ee:ff 192.168.1.20 host1 eth0\n"},
        {__LINE__, "short form gains an empty host name", "1000 aa:bb:cc:dd:ee:ff 192.168.1.20 eth0\n", "",
         "1000 aa:bb:cc:dd:ee:ff 192.168.1.20  eth0\n"},
        {__LINE__, "a lease the log does not hold adds nothing", "1000 aa 10.0.0.1 h eth0\n",
         "5000 bb 10.0.0.2 h2 01:bb\n", "1000 aa 10.0.0.1 h eth0\n"},
        {__LINE__, "later line of an address wins", "1000 aa 10.0.0.1 old eth0\n1001 bb 10.0.0.1 new eth1\n", "",
         "1001 bb 10.0.0.1 new eth1\n"},
        {__LINE__, "a damaged later line wipes the address",
         "1000 aa 10.0.0.1 h eth0\n1 2 10.0.0.1 x y z\n1000 cc 10.0.0.3 h eth0\n", "", "1000 cc 10.0.0.3 h eth0\n"},
        {__LINE__, "a damaged earlier line is replaced by a later good one",
         "1 2 10.0.0.1 x y z\n1000 aa 10.0.0.1 h eth0\n", "", "1000 aa 10.0.0.1 h eth0\n"},
        {__LINE__, "byte order of address",
         "1 a 10.0.0.9 h e\n2 b 10.0.0.10 h e\n3 c 192.168.1.20 h e\n4 d 192.168.1.2 h e\n5 f 2001:db8::1 h e\n", "",
         "2 b 10.0.0.10 h e\n1 a 10.0.0.9 h e\n4 d 192.168.1.2 h e\n3 c 192.168.1.20 h e\n5 f 2001:db8::1 h e\n"},
        {__LINE__, "expiry numbers", "0012 a 10.0.0.1 h e\nabc b 10.0.0.2 h e\n-1 c 10.0.0.3 h e\n", "",
         "12 a 10.0.0.1 h e\n0 b 10.0.0.2 h e\n-1 c 10.0.0.3 h e\n"},
        {__LINE__, "expiry numbers are 64-bit and clamp there, sign and leading white space",
         "99999999999 a 10.0.0.1 h e\n-99999999999 b 10.0.0.2 h e\n\t+7x c 10.0.0.3 h e\n- d 10.0.0.4 h e\n"
         "99999999999999999999 e 10.0.0.5 h e\n-99999999999999999999 f 10.0.0.6 h e\n"
         "9223372036854775807 g 10.0.0.7 h e\n-9223372036854775808 h 10.0.0.8 h e\n",
         "",
         "99999999999 a 10.0.0.1 h e\n-99999999999 b 10.0.0.2 h e\n7 c 10.0.0.3 h e\n0 d 10.0.0.4 h e\n"
         "9223372036854775807 e 10.0.0.5 h e\n-9223372036854775808 f 10.0.0.6 h e\n"
         "9223372036854775807 g 10.0.0.7 h e\n-9223372036854775808 h 10.0.0.8 h e\n"},
        {__LINE__, "dnsmasq's expiry read by the same rule", "1 a 10.0.0.1 h e\n2 b 10.0.0.2 h e\n",
         "-5 x 10.0.0.1 y z\n4102444800 x 10.0.0.2 y z\n", "-5 a 10.0.0.1 h e\n4102444800 b 10.0.0.2 h e\n"},
        {__LINE__, "an address listed twice by dnsmasq takes the later expiry", "1 a 10.0.0.1 h e\n",
         "300 x 10.0.0.1 y z\n200 x 10.0.0.1 y z\n", "200 a 10.0.0.1 h e\n"},
        {__LINE__, "last line without its line end", "1 a 10.0.0.2 h e\n2 b 10.0.0.1 h e", "",
         "2 b 10.0.0.1 h e\n1 a 10.0.0.2 h e\n"},
        {__LINE__, "one and two fields store nothing, six are dropped",
         "x\n1 a\n1 a 10.0.0.1 h e extra\n1 b 10.0.0.2 h e\n", "", "1 b 10.0.0.2 h e\n"},
        {__LINE__, "a three-field line keys its address with the line end, wiping nothing",
         "1 a 10.0.0.1 h e\n2 b 10.0.0.1\n", "", "1 a 10.0.0.1 h e\n"},
        {__LINE__, "a three-field last line without line end wipes its address", "1 a 10.0.0.1 h e\n2 b 10.0.0.1", "",
         ""},
        {__LINE__, "a NUL ends the line's text", std::string("1 a 10.0.0.1 h e\0junk\n", 22), "",
         "1 a 10.0.0.1 h e\n"},
        {__LINE__, "a longer expiry from dnsmasq cuts a record of 1023 characters, which loses its line end",
         "1 a 10.0.0.1 " + std::string(1003, 'h') + " eth0\n", "1000 x 10.0.0.1 y z\n",
         "1000 a 10.0.0.1 " + std::string(1003, 'h') + " eth\n"},
        {__LINE__, "empty host name and CR kept as bytes", "1 a 10.0.0.1  e\r\n", "9 x 10.0.0.1 y z\r\n",
         "9 a 10.0.0.1  e\r\n"},
    };
    for (const UpdateCase& c : cases) {
        SCOPED_TRACE(testing::Message() << "line " << c.line << ": " << c.what);
        root.write(kLog, c.log);
        root.write(kLeases, c.leases);
        EXPECT_EQ(ORVADHCPUpdateLease(), 0) << orva_test::logText();
        EXPECT_EQ(root.read(kLog), c.expected);
    }
}

// A missing log beside a present lease file is created and stays empty; a
// missing lease file fails and neither creates nor changes the log.
TEST_F(ModuleTest, UpdateWithMissingFiles)
{
    root.write(kLeases, "2000 aa 10.0.0.1 h 01:aa\n");
    EXPECT_EQ(ORVADHCPUpdateLease(), 0);
    EXPECT_TRUE(root.exists(kLog));
    EXPECT_EQ(root.read(kLog), "");

    root.remove(kLog);
    root.remove(kLeases);
    EXPECT_EQ(ORVADHCPUpdateLease(), -1);
    EXPECT_FALSE(root.exists(kLog));
    EXPECT_EQ(countUnitMessages(LOG_ERR, kUnit, "Can not open original DHCP lease file"), 1);

    root.write(kLog, "1000 aa 10.0.0.1 h eth0\n");
    EXPECT_EQ(ORVADHCPUpdateLease(), -1);
    EXPECT_EQ(root.read(kLog), "1000 aa 10.0.0.1 h eth0\n");
}

// Damaged lines are told: the "be destroied" message for each one, one
// warning with the line number for each odd line of dnsmasq's file.
TEST_F(ModuleTest, UpdateMessages)
{
    root.write(kLog, "1 a 10.0.0.1 h e x\n1 a\n2 b 10.0.0.2 h e\n");
    root.write(kLeases, "3 x 10.0.0.2 y z\nduid 00:01:00:01\n4 x 10.0.0.2 y z\n");
    EXPECT_EQ(ORVADHCPUpdateLease(), 0);
    EXPECT_EQ(root.read(kLog), "4 b 10.0.0.2 h e\n");
    EXPECT_EQ(countUnitMessages(LOG_ERR, kUnit, "FILE dhcpd-lease.log be destroied."), 2) << orva_test::logText();
    EXPECT_EQ(
        countUnitMessages(LOG_WARNING, kUnit,
                          "Spliting failed on /etc/dhcpd/dhcpd.conf.leases line 2, skip [buf=duid 00:01:00:01]"),
        1)
        << orva_test::logText();
    EXPECT_EQ(orva_test::capturedLog().size(), 3u) << orva_test::logText();
}

// A line whose text is empty (it begins with a NUL, as a crash can leave
// it) cannot be read: the update goes on with the other lines and keeps it
// as it is after the records, ended by a line end so that the next record
// appended starts a line of its own; one message per update tells of all
// such lines. Updated again, the log stays as it is: nothing is multiplied.
TEST_F(ModuleTest, UpdateKeepsTheLinesItCannotRead)
{
    const std::string junk1 = std::string("\0\0\0", 3) + "5 z 10.0.0.9 h e\n";
    const std::string junk2 = std::string("\0x", 2);
    root.write(kLog, "1 a 10.0.0.2 h e\n" + junk1 + "2 b 10.0.0.1 h e\n" + junk2);
    root.write(kLeases, "7 x 10.0.0.1 y z\n");
    const std::string expected = "7 b 10.0.0.1 h e\n1 a 10.0.0.2 h e\n" + junk1 + junk2 + "\n";
    for (int round = 0; round < 2; ++round) {
        SCOPED_TRACE(testing::Message() << "round " << round);
        orva_test::clearLog();
        EXPECT_EQ(ORVADHCPUpdateLease(), 0) << orva_test::logText();
        EXPECT_EQ(root.read(kLog), expected);
        EXPECT_EQ(
            countUnitMessages(LOG_WARNING, kUnit,
                              "2 unreadable lines of /etc/dhcpd/dhcpd-leases.log kept as they are, the first at "
                              "line " +
                                  std::string(round == 0 ? "2" : "3")),
            1)
            << orva_test::logText();
        EXPECT_EQ(orva_test::capturedLog().size(), 1u) << orva_test::logText();
    }
}

// rebuildLeaseRecord: the expiry always comes from the argument, the short
// form gains an empty host name, damage gives "", the result is cut at 1023.
TEST_F(ModuleTest, RebuildLeaseRecord)
{
    EXPECT_EQ(rebuildLeaseRecord("", 5), "");
    EXPECT_TRUE(orva_test::capturedLog().empty());
    EXPECT_EQ(rebuildLeaseRecord("1 a 10.0.0.1 h eth0\n", 4294967295u), "4294967295 a 10.0.0.1 h eth0\n");
    EXPECT_EQ(rebuildLeaseRecord("1 a 10.0.0.1 eth0", 0), "0 a 10.0.0.1  eth0");
    EXPECT_EQ(rebuildLeaseRecord("1 a 10.0.0.1", 0), "");
    EXPECT_EQ(countUnitMessages(LOG_ERR, kUnit, "FILE dhcpd-lease.log be destroied."), 1);

    const std::string longHost(2000, 'h');
    const std::string rebuilt = rebuildLeaseRecord("1 a 10.0.0.1 " + longHost + " eth0\n", 12);
    EXPECT_EQ(rebuilt, ("12 a 10.0.0.1 " + longHost).substr(0, 1023));

    // A cut record lost its line end; written back, it gets one.
    root.write(kLog, "1 a 10.0.0.1 " + longHost + " eth0\n");
    root.write(kLeases, "");
    EXPECT_EQ(ORVADHCPUpdateLease(), 0);
    EXPECT_EQ(root.read(kLog), ("1 a 10.0.0.1 " + longHost).substr(0, 1023) + "\n");
}

// The log is replaced whole: no temporary file stays beside it.
TEST_F(ModuleTest, UpdateLeavesNoTemporaryFiles)
{
    root.write(kLog, "1 a 10.0.0.1 h e\n");
    root.write(kLeases, "2 x 10.0.0.1 y z\n");
    ASSERT_EQ(ORVADHCPUpdateLease(), 0);
    EXPECT_EQ(root.list("/etc/dhcpd"),
              (std::vector<std::string>{"dhcpd-leases.log", "dhcpd-leases.log.lock", "dhcpd.conf.leases"}));
}

// While the platform's writer holds the lock the update waits, so a record
// appended then is in the log that the update writes.
TEST_F(ModuleTest, UpdateWaitsForTheWritersLock)
{
    root.write(kLog, "1 a 10.0.0.1 h eth0\n");
    root.write(kLeases, "5 x 10.0.0.2 y z\n");
    orva_test::OutsideLeaseLogLock writer(root);
    std::future<int> update = std::async(std::launch::async, [] { return ORVADHCPUpdateLease(); });
    EXPECT_EQ(update.wait_for(std::chrono::milliseconds(200)), std::future_status::timeout);
    root.write(kLog, "1 a 10.0.0.1 h eth0\n2 b 10.0.0.2 h2 eth0\n");
    writer.release();
    EXPECT_EQ(update.get(), 0);
    EXPECT_EQ(root.read(kLog), "1 a 10.0.0.1 h eth0\n5 b 10.0.0.2 h2 eth0\n");
}

// A log that cannot be read to its end (here a directory in its place, whose
// read fails) is never taken for an empty one: the update fails and writes
// nothing, and so does the expiry pass, which would rewrite the log from
// what it read.
TEST_F(ModuleTest, UnreadableLogIsNotTakenForAnEmptyOne)
{
    root.write(kLeases, "2000 aa 10.0.0.1 h 01:aa\n");
    root.write(std::string(kLog) + "/x", "");
    EXPECT_EQ(ORVADHCPUpdateLease(), -1);
    EXPECT_EQ(countUnitMessages(LOG_ERR, kUnit, "Failed to open /etc/dhcpd/dhcpd-leases.log"), 1)
        << orva_test::logText();
    EXPECT_EQ(countUnitMessages(LOG_ERR, kUnit, "Failed to parse lease /etc/dhcpd/dhcpd-leases.log"), 1);

    orva_test::clearLog();
    EXPECT_EQ(ORVADHCPRemoveExpiredLease(), -1);
    EXPECT_EQ(countUnitMessages(LOG_ERR, "orvadhcp_remove_expired_lease", "Can not open DHCP lease file"), 1)
        << orva_test::logText();
    EXPECT_TRUE(root.exists(std::string(kLog) + "/x"));
}

// dnsmasq's lease file that cannot be read counts as missing.
TEST_F(ModuleTest, UnreadableLeaseFileFailsTheUpdate)
{
    root.write(kLog, "1000 aa 10.0.0.1 h eth0\n");
    root.write(std::string(kLeases) + "/x", "");
    EXPECT_EQ(ORVADHCPUpdateLease(), -1);
    EXPECT_EQ(countUnitMessages(LOG_ERR, kUnit, "Can not open original DHCP lease file"), 1) << orva_test::logText();
    EXPECT_EQ(root.read(kLog), "1000 aa 10.0.0.1 h eth0\n");
}
