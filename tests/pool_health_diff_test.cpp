// The pool figures and the suggested address against the plain way of
// making them (a set of the addresses used per range, a set of the taken
// ones), kept here as the reference, on generated ranges, leases and
// reservations: duplicates, ended leases, other interfaces, reserved
// addresses that are leased, inside and outside the ranges.
#include "lease/pool_health.h"

#include "conf/dnsmasq_values.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <random>
#include <set>

namespace {

using orva::ConfiguredRange;
using orva::LeaseRecord;
using orva::PoolFigures;
using orva::Reservation;

namespace reference {

std::vector<PoolFigures> poolHealth(const std::vector<ConfiguredRange>& ranges,
                                    const std::vector<LeaseRecord>& leases,
                                    const std::vector<Reservation>& reservations, int64_t now)
{
    std::vector<PoolFigures> out;
    for (const ConfiguredRange& range : ranges) {
        std::set<uint32_t> leased;
        std::set<uint32_t> reserved;
        for (const LeaseRecord& l : leases) {
            if ((l.expiry == 0 || l.expiry > now) && l.ipv4 && l.ifname == range.ifname &&
                range.range.contains(l.address))
                leased.insert(l.address);
        }
        for (const Reservation& r : reservations) {
            uint32_t address = 0;
            if (r.byMac && orva::parseIPv4(r.address, address) && range.range.contains(address))
                reserved.insert(address);
        }
        std::set<uint32_t> used = leased;
        used.insert(reserved.begin(), reserved.end());
        PoolFigures f;
        f.range = range;
        f.size = range.range.size();
        f.leased = used.size() - reserved.size();
        f.reserved = reserved.size();
        f.free = f.size - used.size();
        f.percentUsed = std::round(static_cast<double>(used.size()) * 1000.0 / static_cast<double>(f.size)) / 10.0;
        out.push_back(f);
    }
    return out;
}

std::string suggested(const ConfiguredRange& range, const orva::AddressUse& use)
{
    const orva::Ipv4Range subnet = orva::subnetOf(range.range.first, range.mask);
    const std::set<uint32_t> taken(use.taken.begin(), use.taken.end());
    for (uint64_t a = uint64_t{subnet.first} + 1; a < subnet.last; ++a) {
        const uint32_t address = static_cast<uint32_t>(a);
        bool inRange = false;
        for (const ConfiguredRange& r : use.ranges)
            inRange = inRange || r.range.contains(address);
        if (!inRange && taken.count(address) == 0)
            return orva::ipv4Text(address);
    }
    return std::string();
}

} // namespace reference

constexpr uint32_t kNet = 0x0ad50000; // 10.213.0.0/24

ConfiguredRange rangeOf(const std::string& ifname, uint32_t first, uint32_t last)
{
    ConfiguredRange r;
    r.ifname = ifname;
    r.range = {kNet + first, kNet + last};
    r.mask = 0xffffff00;
    return r;
}

// Many small rounds: a few ranges of a /24, addresses drawn from a little
// more than the subnet so that clashes and duplicates are common.
TEST(PoolHealthDiffTest, FiguresAndSuggestionsMatchTheReference)
{
    std::mt19937 random(20270102);
    const auto draw = [&](uint32_t n) { return static_cast<uint32_t>(random() % n); };
    for (int round = 0; round < 400; ++round) {
        SCOPED_TRACE(round);
        std::vector<ConfiguredRange> ranges;
        for (uint32_t n = 1 + draw(3); n > 0; --n) {
            const uint32_t first = 1 + draw(250);
            ranges.push_back(rangeOf(draw(4) == 0 ? "eth1" : "eth0", first, first + draw(255 - first)));
        }
        const int64_t now = 1000;
        std::vector<LeaseRecord> leases(draw(120));
        for (LeaseRecord& l : leases) {
            l.ipv4 = draw(10) != 0;
            l.address = kNet + draw(260);
            l.ifname = draw(5) == 0 ? "eth1" : "eth0";
            l.expiry = draw(4) == 0 ? 0 : now - 50 + draw(100);
        }
        std::vector<Reservation> reservations(draw(60));
        for (Reservation& r : reservations) {
            r.byMac = draw(8) != 0;
            r.address = draw(10) == 0 ? "not an address" : orva::ipv4Text(kNet + draw(260));
        }
        // Half the rounds with the leases' order by address, as a lease
        // view hands it over.
        std::vector<uint32_t> byAddress(leases.size());
        for (uint32_t i = 0; i < byAddress.size(); ++i)
            byAddress[i] = i;
        std::stable_sort(byAddress.begin(), byAddress.end(),
                         [&](uint32_t a, uint32_t b) { return leases[a].address < leases[b].address; });
        const std::vector<PoolFigures> got = orva::poolHealth(ranges, leases, reservations, now,
                                                              round % 2 == 0 ? &byAddress : nullptr);
        const std::vector<PoolFigures> want = reference::poolHealth(ranges, leases, reservations, now);
        ASSERT_EQ(got.size(), want.size());
        for (size_t i = 0; i < got.size(); ++i) {
            EXPECT_EQ(got[i].size, want[i].size);
            EXPECT_EQ(got[i].leased, want[i].leased);
            EXPECT_EQ(got[i].reserved, want[i].reserved);
            EXPECT_EQ(got[i].free, want[i].free);
            EXPECT_EQ(got[i].percentUsed, want[i].percentUsed);
        }
        // Taken addresses in any order, duplicates included.
        orva::AddressUse use;
        use.ranges = ranges;
        for (uint32_t n = draw(300); n > 0; --n)
            use.taken.push_back(kNet + draw(256));
        if (draw(2) == 0)
            std::sort(use.taken.begin(), use.taken.end());
        for (const ConfiguredRange& r : ranges)
            EXPECT_EQ(orva::suggestedReservation(r, use), reference::suggested(r, use));
    }
}

} // namespace
