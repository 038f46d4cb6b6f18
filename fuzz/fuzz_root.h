// A scratch appliance root for the fuzz targets: one per process, set as
// ORVA_ROOT, reset to the same small appliance before every input so that an
// input's effect does not depend on the inputs before it.
#ifndef ORVA_FUZZ_FUZZ_ROOT_H
#define ORVA_FUZZ_FUZZ_ROOT_H

#include <cstddef>
#include <cstdint>
#include <string>

// The entry point of each target, called by libFuzzer or by the replay.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size);

namespace orva_fuzz {

// Creates the root on the first call; later calls reset it: /etc/dhcpd
// emptied and the fixture written again (interfaces eth0, eth1, bond0,
// wlan0, eth0.10; one subnet and a PXE pair on eth0; two reservations;
// a lease log and dnsmasq's lease file of a few leases).
void resetRoot();

// Writes a file of the root (appliance path, "/etc/dhcpd/...").
void writeRootFile(const std::string& appliancePath, const std::string& content);

// The fuzz input as a NUL-terminated text (the C readers stop at a NUL).
std::string inputText(const uint8_t* data, size_t size);

} // namespace orva_fuzz

#endif
