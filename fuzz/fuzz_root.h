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

// Creates the root on the first call (under $TMPDIR, else /dev/shm, else
// /tmp); later calls reset it: whatever an input added is removed and the
// fixture written again (interfaces eth0, eth1, bond0, wlan0, eth0.10; one
// subnet and a PXE pair, its range without a lease time, on eth0; two
// reservations; a lease log and dnsmasq's lease file of a few leases).
void resetRoot();

// Writes and reads a file of the root (appliance path, "/etc/dhcpd/...").
void writeRootFile(const std::string& appliancePath, const std::string& content);
std::string readRootFile(const std::string& appliancePath);

// Asks the installed dnsmasq (dnsmasq --test) whether it takes every .conf
// fragment of /etc/dhcpd, each as one --conf-file as the network script
// hands them over: "" when it does (or when dnsmasq is not installed), else
// the fragments and dnsmasq's words. The module must never leave a fragment
// that stops the service at its next restart.
std::string dnsmasqRefusal();

// The fuzz input as a NUL-terminated text (the C readers stop at a NUL).
std::string inputText(const uint8_t* data, size_t size);

} // namespace orva_fuzz

#endif
