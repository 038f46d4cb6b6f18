// The reservations of the static-host file, indexed so that many leases can
// be checked against them at the price of one read of the file.
#ifndef ORVA_LEASE_RESERVATION_INDEX_H
#define ORVA_LEASE_RESERVATION_INDEX_H

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace orva {

// Where a host line may begin a client: the text after one "dhcp-host=" of a
// line, and the line.
struct HostKey {
    std::string_view rest;
    uint32_t line;
};

// Built on the first check, so that the static-host file is touched only
// when a lease is checked at all.
struct ReservationIndex {
    bool built = false;
    bool readable = false; // false: the file could not be touched or read
    std::string content;
    std::vector<std::string_view> lines;
    std::vector<HostKey> keys; // in byte order of rest
    // firstLine[p][i]: the smallest line of keys[i .. i + 2^p - 1].
    std::vector<std::vector<uint32_t>> firstLine;
};

// What checkReservedList(address, client) answers: 1 when the first line of
// the static-host file that contains "dhcp-host=" + client (for an IPv6
// address "dhcp-host=id:" + client) also holds ",address," (",[address],");
// 0 when it does not or no line contains the client; -1 when the file cannot
// be touched or read, or the address is neither IPv4 nor valid IPv6.
int findReservation(ReservationIndex& index, const char* address, const char* client);

} // namespace orva

#endif
