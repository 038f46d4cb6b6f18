/*
 * Works out how full the DHCPv6 range of each interface in stateful mode is. ipv6Pools reads the
 * stored settings, rangeOn lays the range on each serving address in turn, and countPool sets the
 * leases and reservations against the result. An address on which the range cannot be built gives
 * no pool.
 */
#include "ipv6_pool.h"

#include "activation.h"
#include "ipv6_address.h"
#include "ipv6_settings.h"

#include <cmath>
#include <limits>
#include <set>

namespace orva {

namespace {

// The range built on one prefix: whole addresses stand for themselves and
// count only on the prefix that holds them.
bool rangeOn(const Ipv6Settings& s, const Ipv6Bytes& own, int prefix, Ipv6Bytes& first, Ipv6Bytes& last)
{
    if (!parseIPv6(s.startip, first) || !parseIPv6(s.endip, last))
        return false;
    // The first address alone decides the kind; endProblem in the settings checks that the last
    // one matches it.
    if (ipv6High(first) != 0)
        return ipv6InPrefix(first, own, prefix);
    // On the interface address 2001:db8::1 the template ::100 becomes 2001:db8::100: eight bytes
    // from the interface, eight from the settings.
    for (size_t i = 0; i < 8; ++i) {
        first[i] = own[i];
        last[i] = own[i];
    }
    return true;
}

bool inRange(const Ipv6Bytes& a, const Ipv6Bytes& first, const Ipv6Bytes& last)
{
    return ipv6High(a) == ipv6High(first) && ipv6Low(a) >= ipv6Low(first) && ipv6Low(a) <= ipv6Low(last);
}

void countPool(Ipv6Pool& p, const Ipv6Bytes& first, const Ipv6Bytes& last, const std::vector<LeaseRecord>& leases,
               const std::vector<Reservation>& reservations, int64_t now)
{
    // Sets of parsed addresses count an address once, even if it is listed twice or spelled
    // differently.
    std::set<Ipv6Bytes> reserved;
    for (const Reservation& r : reservations) {
        Ipv6Bytes a;
        if (!r.byMac && parseIPv6(r.address, a) && inRange(a, first, last))
            reserved.insert(a);
    }
    std::set<Ipv6Bytes> leased;
    for (const LeaseRecord& l : leases) {
        Ipv6Bytes a;
        // An expiry of 0 counts as a lease that does not run out.
        const bool active = l.expiry == 0 || l.expiry > now;
        // The reserved set has to be complete by now: a leased address found in it counts only as
        // reserved, or used would hold it twice.
        if (active && !l.ipv4 && l.ifname == p.ifname && parseIPv6(l.ip, a) && inRange(a, first, last) &&
            reserved.count(a) == 0)
            leased.insert(a);
    }
    const uint64_t span = ipv6Low(last) - ipv6Low(first);
    // The range :: to ::ffff:ffff:ffff:ffff has 2^64 addresses, so span + 1 would wrap to 0 and
    // the percentage would divide by zero; the size stops one short instead.
    p.size = span == std::numeric_limits<uint64_t>::max() ? span : span + 1;
    p.reserved = reserved.size();
    p.leased = leased.size();
    const uint64_t used = p.leased + p.reserved;
    p.free = used >= p.size ? 0 : p.size - used;
    // The factor 1000 and the division by 10 leave one decimal: 1 of 256 gives 3.9, rounded to 4,
    // so 0.4 percent.
    p.percentUsed = std::round(static_cast<double>(used) * 1000.0 / static_cast<double>(p.size)) / 10.0;
}

} // namespace

std::vector<Ipv6Pool> ipv6Pools(const std::vector<std::string>& interfaces, const std::vector<LeaseRecord>& leases,
                                const std::vector<Reservation>& reservations, int64_t now)
{
    std::vector<Ipv6Pool> out;
    const bool service = isDHCPGlobalEnable();
    for (const std::string& ifname : interfaces) {
        Ipv6Settings s;
        if (!readIpv6Settings(ifname, s) || s.mode != "stateful")
            continue;
        const std::vector<std::string> addresses = ipv6ServingAddresses(ifname);
        int index = 0;
        for (size_t i = 0; i < addresses.size(); ++i) {
            const size_t slash = addresses[i].find('/');
            Ipv6Bytes own;
            Ipv6Bytes first;
            Ipv6Bytes last;
            if (!parseIPv6(addresses[i].substr(0, slash), own) ||
                !rangeOn(s, own, std::stoi(addresses[i].substr(slash + 1)), first, last))
                continue;
            Ipv6Pool p;
            p.ifname = ifname;
            p.prefix = ipv6Text(ipv6Network(first, 64)) + "/64";
            // The index moves only when a pool is made, so skipped addresses leave no gap in the
            // numbers.
            p.index = index++;
            p.startip = ipv6Text(first);
            p.endip = ipv6Text(last);
            p.served = service;
            countPool(p, first, last, leases, reservations, now);
            out.push_back(p);
        }
    }
    return out;
}

} // namespace orva
