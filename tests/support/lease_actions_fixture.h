// A root as the lease actions, the pool list and the dry runs see it: eth0
// with the address 10.213.0.1/24 and one subnet 10.213.0.100-149 (lease time
// 5400 s), the global switch on, a recording network script, and a lease log
// of two leases that dnsmasq's own lease file does not hold.
#ifndef ORVA_TESTS_LEASE_ACTIONS_FIXTURE_H
#define ORVA_TESTS_LEASE_ACTIONS_FIXTURE_H

#include "lease_log_support.h"
#include "module_test.h"
#include "subnet_fixture.h"

#include <string>

namespace orva_test {

constexpr const char* kLeaseA = "10.213.0.137";
constexpr const char* kLeaseB = "10.213.0.138";
constexpr const char* kMacA = "02:13:00:00:00:10";
constexpr const char* kMacB = "02:13:00:00:00:11";

inline void layOutApplianceRoot(const TestRoot& root)
{
    root.write("/etc/orva/interfaces", "eth0 0 10.213.0.1/24\neth1 0 10.9.0.1/24\n");
    root.write("/etc/dhcpd/dhcpd.info", kEnabledInfo);
    root.write("/etc/orvainfo.conf", "");
    root.write(subnetConfFile("eth0", "eth00"),
               subnetConfText("eth0", "eth00", "10.213.0.100,10.213.0.149,255.255.255.0,5400", "10.213.0.1",
                              "10.213.0.1"));
    root.write(subnetInfoFile("eth0", "eth00"), kEnabledInfo);
    root.write(kLeases, "");
    root.write(kLock, "");
    root.write(kLog, at(3600) + " " + kMacA + " " + kLeaseA + " laptop eth0\n" + at(1800) + " " + kMacB + " " +
                         kLeaseB + " * eth0\n");
    root.installRecordingNetworkScript();
}

class ApplianceTest : public ModuleTest {
protected:
    ApplianceTest() { layOutApplianceRoot(root); }
};

} // namespace orva_test

#endif
