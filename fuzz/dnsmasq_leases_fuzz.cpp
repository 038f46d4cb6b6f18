// dnsmasq's lease file as any dnsmasq (or a damaged disk) may have left it,
// through the lease update that carries its expiry times into the lease log.
#include "fuzz_root.h"

#include "lease/lease_log.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    orva_fuzz::resetRoot();
    orva_fuzz::writeRootFile("/etc/dhcpd/dhcpd.conf.leases", orva_fuzz::inputText(data, size));
    ORVADHCPUpdateLease();
    return 0;
}
