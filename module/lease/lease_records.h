// The lease log's records as typed values, for the calls that filter, count
// and act on leases rather than print them.
#ifndef ORVA_LEASE_LEASE_RECORDS_H
#define ORVA_LEASE_LEASE_RECORDS_H

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace orva {

struct LeaseRecord {
    int64_t expiry = 0; // Unix time; 0: dnsmasq's infinite lease
    std::string client; // MAC address (IPv4) or client identifier (IPv6)
    std::string ip;
    std::string hostname; // "" when the record names none ("*" included)
    std::string ifname;
    bool ipv4 = false;
    uint32_t address = 0; // IPv4 only, host order
};

// The records of a log text: "EXPIRY CLIENT ADDRESS HOSTNAME INTERFACE", or
// the short form without HOSTNAME; a line of another shape is passed over.
std::vector<LeaseRecord> parseLeaseRecords(std::string_view log);
// The record of one line of it; false for a line of another shape.
bool readLeaseRecord(std::string_view line, LeaseRecord& r);

// The log brought up to date first (dnsmasq's expiries taken over, ended
// leases past their grace hour removed, under the lease-log lock), as the
// client list does. False with the reason in *failure when that fails.
bool refreshedLeaseRecords(std::vector<LeaseRecord>& out, const char** failure);

// The log as it stands, read without writing anything; no file, no leases.
std::vector<LeaseRecord> storedLeaseRecords();

// The record of ip on ifname (an IPv6 address in any spelling), or nullptr.
const LeaseRecord* findLease(const std::vector<LeaseRecord>& leases, const std::string& ifname,
                             const std::string& ip);

} // namespace orva

#endif
