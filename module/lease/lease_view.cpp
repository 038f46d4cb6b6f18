#include "lease_view.h"

#include "lease_refresh.h"
#include "lease_state.h"
#include "lease_text.h"
#include "util/log.h"

#include <algorithm>
#include <arpa/inet.h>
#include <cctype>
#include <cstring>
#include <iterator>
#include <utility>

static constexpr const char* kLogUnit = "dhcp_lease";

namespace orva {

namespace {

// The filters a view keeps the matches of: a page that polls asks the same
// one again and again, an administrator typing a search a few more.
constexpr size_t kKeptMatches = 8;

// IPv4 addresses first, numerically, then IPv6 ones by their bytes (an
// address that reads as neither: all zero bytes after the IPv6 mark), as
// numbers rather than bytes, so that the sort compares words.
struct IpKey {
    uint64_t family = 0; // 0 IPv4, 1 IPv6
    uint64_t high = 0;
    uint64_t low = 0;

    bool operator<(const IpKey& o) const
    {
        return family != o.family ? family < o.family : high != o.high ? high < o.high : low < o.low;
    }
    bool operator!=(const IpKey& o) const { return family != o.family || high != o.high || low != o.low; }
};

uint64_t bigEndian64(const unsigned char* bytes)
{
    uint64_t v = 0;
    for (int i = 0; i < 8; ++i)
        v = (v << 8) | bytes[i];
    return v;
}

IpKey ipKey(const LeaseRecord& r)
{
    IpKey key;
    if (r.ipv4) {
        key.low = r.address;
        return key;
    }
    key.family = 1;
    in6_addr a6;
    if (inet_pton(AF_INET6, r.ip.c_str(), &a6) == 1) {
        unsigned char bytes[16];
        memcpy(bytes, &a6, 16);
        key.high = bigEndian64(bytes);
        key.low = bigEndian64(bytes + 8);
    }
    return key;
}

// tolower() of every byte, asked once.
struct LowerTable {
    char of[256];
    LowerTable()
    {
        for (int c = 0; c < 256; ++c)
            of[c] = static_cast<char>(tolower(c));
    }
};

void appendLowered(std::string& out, std::string_view text)
{
    static const LowerTable lower;
    const size_t at = out.size();
    out.resize(at + text.size() + 1);
    char* to = &out[at];
    for (const char c : text)
        *to++ = lower.of[static_cast<unsigned char>(c)];
    *to = '\0';
}

// The descending order of a column from its ascending one: the runs of
// equal keys in reverse, each run still in address order.
template <typename SameKey>
std::vector<uint32_t> runsReversed(const std::vector<uint32_t>& ascending, SameKey same)
{
    std::vector<uint32_t> out;
    out.reserve(ascending.size());
    size_t end = ascending.size();
    while (end > 0) {
        size_t begin = end - 1;
        while (begin > 0 && same(ascending[begin - 1], ascending[end - 1]))
            --begin;
        out.insert(out.end(), ascending.begin() + static_cast<std::ptrdiff_t>(begin),
                   ascending.begin() + static_cast<std::ptrdiff_t>(end));
        end = begin;
    }
    return out;
}

// A text's first 16 bytes as two numbers that compare as the bytes do
// (zeros after a shorter text, which holds no NUL, so that it comes first).
struct TextHead {
    uint64_t high = 0;
    uint64_t low = 0;
};

TextHead headOf(std::string_view text)
{
    TextHead head;
    for (size_t i = 0; i < 16 && i < text.size(); ++i) {
        uint64_t& half = i < 8 ? head.high : head.low;
        half |= uint64_t(static_cast<unsigned char>(text[i])) << (8 * (7 - i % 8));
    }
    return head;
}

// The order of a text column: by the heads first, the rest of the texts
// only where two heads are alike (sorting 100,000 host names compared
// whole took about 70 ms).
template <typename Text>
std::vector<uint32_t> orderByText(const LeaseView& view, bool descending, Text text)
{
    struct Item {
        TextHead head;
        uint32_t rank;
        uint32_t record;
    };
    std::vector<Item> items;
    items.reserve(view.byIp.size());
    for (const uint32_t i : view.byIp)
        items.push_back({headOf(text(i)), view.ipRank[i], i});
    const auto sameText = [&](const Item& a, const Item& b) {
        if (a.head.high != b.head.high || a.head.low != b.head.low)
            return false;
        const std::string_view ta = text(a.record);
        return ta.size() < 16 || ta == text(b.record);
    };
    std::sort(items.begin(), items.end(), [&](const Item& a, const Item& b) {
        if (a.head.high != b.head.high)
            return a.head.high < b.head.high;
        if (a.head.low != b.head.low)
            return a.head.low < b.head.low;
        const std::string_view ta = text(a.record);
        if (ta.size() >= 16) {
            const int c = ta.substr(16).compare(text(b.record).substr(16));
            if (c != 0)
                return c < 0;
        }
        return a.rank < b.rank;
    });
    std::vector<uint32_t> order;
    order.reserve(items.size());
    for (const Item& item : items)
        order.push_back(item.record);
    if (!descending)
        return order;
    std::vector<Item> byRecord(view.records.size());
    for (const Item& item : items)
        byRecord[item.record] = item;
    return runsReversed(order, [&](uint32_t a, uint32_t b) { return sameText(byRecord[a], byRecord[b]); });
}

template <typename Key>
std::vector<uint32_t> orderBy(const LeaseView& view, bool descending, Key key)
{
    std::vector<uint32_t> order(view.byIp);
    std::sort(order.begin(), order.end(), [&](uint32_t a, uint32_t b) {
        const auto& ka = key(a);
        const auto& kb = key(b);
        return ka != kb ? ka < kb : view.ipRank[a] < view.ipRank[b];
    });
    if (!descending)
        return order;
    return runsReversed(order, [&](uint32_t a, uint32_t b) { return key(a) == key(b); });
}

// The last view handed out, for the next call on the same log.
struct LastView {
    std::mutex lock;
    std::shared_ptr<LeaseView> view;
};

LastView& lastView()
{
    static LastView last;
    return last;
}

} // namespace

std::string loweredText(std::string_view text)
{
    std::string out;
    out.reserve(text.size() + 1);
    appendLowered(out, text);
    out.pop_back();
    return out;
}

std::string_view LeaseView::loweredClient(size_t i) const
{
    const size_t at = loweredAt[i] + records[i].ip.size() + 1;
    return std::string_view(lowered).substr(at, records[i].client.size());
}

std::string_view LeaseView::loweredHostname(size_t i) const
{
    const size_t at = loweredAt[i] + records[i].ip.size() + records[i].client.size() + 2;
    return std::string_view(lowered).substr(at, records[i].hostname.size());
}

const std::vector<uint32_t>& LeaseView::order(ViewOrder column, bool descending) const
{
    if (column == ViewOrder::Ip && !descending)
        return byIp;
    const auto key = std::make_pair(column, descending);
    const auto found = orders_.find(key);
    if (found != orders_.end())
        return found->second;
    std::vector<uint32_t> made;
    switch (column) {
    case ViewOrder::Ip:
        made.assign(byIp.rbegin(), byIp.rend());
        break;
    case ViewOrder::Ifname:
        made = orderByText(*this, descending, [this](uint32_t i) { return std::string_view(records[i].ifname); });
        break;
    case ViewOrder::Client:
        made = orderByText(*this, descending, [this](uint32_t i) { return loweredClient(i); });
        break;
    case ViewOrder::Hostname:
        made = orderByText(*this, descending, [this](uint32_t i) { return loweredHostname(i); });
        break;
    case ViewOrder::Expires:
        made = orderBy(*this, descending, [this](uint32_t i) { return records[i].expiry; });
        break;
    }
    return orders_.emplace(key, std::move(made)).first->second;
}

const LeaseView::Matches& LeaseView::matches(const std::string& ifname, const std::string& needle) const
{
    for (KeptMatches& k : kept_) {
        if (k.ifname == ifname && k.needle == needle) {
            k.used = ++uses_;
            return k.matches;
        }
    }
    Matches m;
    m.member.assign(records.size(), needle.empty() ? 1 : 0);
    // The lowered texts are searched as one: a needle found is in one field
    // of one record, for no field holds a NUL; a needle that holds one
    // matches nothing, as in a field alone.
    if (!needle.empty() && needle.find('\0') == std::string::npos) {
        const char* const begin = lowered.data();
        const char* const end = begin + lowered.size();
        const char* at = begin;
        while (at < end) {
            const void* hit = memmem(at, static_cast<size_t>(end - at), needle.data(), needle.size());
            if (hit == nullptr)
                break;
            const size_t place = static_cast<size_t>(static_cast<const char*>(hit) - begin);
            const size_t record = static_cast<size_t>(std::upper_bound(loweredAt.begin(), loweredAt.end(), place) -
                                                      loweredAt.begin()) -
                                  1;
            m.member[record] = 1;
            at = begin + loweredAt[record + 1];
        }
    }
    for (size_t i = 0; i < records.size(); ++i) {
        if (m.member[i] != 0 && !ifname.empty() && records[i].ifname != ifname)
            m.member[i] = 0;
        m.count += m.member[i];
    }
    if (kept_.size() < kKeptMatches) {
        kept_.push_back({ifname, needle, std::move(m), ++uses_});
        return kept_.back().matches;
    }
    KeptMatches& oldest = *std::min_element(kept_.begin(), kept_.end(),
                                            [](const KeptMatches& a, const KeptMatches& b) {
                                                return a.used < b.used;
                                            });
    oldest = {ifname, needle, std::move(m), ++uses_};
    return oldest.matches;
}

std::shared_ptr<LeaseView> makeLeaseView(std::string log, uint64_t logHash)
{
    std::vector<std::string_view> lines;
    splitLines(log, lines);
    std::vector<LeaseRecord> records;
    records.reserve(lines.size());
    std::vector<uint32_t> recordOfLine(lines.size(), LeaseView::kNoRecord);
    for (size_t i = 0; i < lines.size(); ++i) {
        LeaseRecord r;
        if (readLeaseRecord(lines[i], r)) {
            recordOfLine[i] = static_cast<uint32_t>(records.size());
            records.push_back(std::move(r));
        }
    }
    std::shared_ptr<LeaseView> view = makeLeaseView(std::move(records), logHash);
    view->recordOfLine = std::move(recordOfLine);
    view->text = std::move(log);
    return view;
}

bool LeaseView::takeRenewalsAndEnds(std::string& later, uint64_t laterHash)
{
    std::vector<std::string_view> before;
    std::vector<std::string_view> after;
    splitLines(text, before);
    splitLines(later, after);
    if (recordOfLine.size() != before.size() || after.size() > before.size())
        return false;
    // The two texts walked in step: a line of this one is the later's next
    // line, or that line with another expiry, or it went.
    std::vector<std::pair<uint32_t, int64_t>> renewed;
    std::vector<uint8_t> gone;
    std::vector<uint32_t> laterRecordOfLine(after.size(), kNoRecord);
    size_t j = 0;
    for (size_t i = 0; i < before.size(); ++i) {
        const uint32_t at = recordOfLine[i];
        if (j < after.size() && before[i] == after[j]) {
            laterRecordOfLine[j++] = at;
            continue;
        }
        LeaseRecord r;
        if (j < after.size() && at != kNoRecord && readLeaseRecord(after[j], r)) {
            const LeaseRecord& was = records[at];
            if (r.client == was.client && r.ip == was.ip && r.hostname == was.hostname && r.ifname == was.ifname &&
                r.ipv4 == was.ipv4 && r.address == was.address) {
                renewed.emplace_back(at, r.expiry);
                laterRecordOfLine[j++] = at;
                continue;
            }
        }
        if (at != kNoRecord) {
            if (gone.empty())
                gone.assign(records.size(), 0);
            gone[at] = 1;
        }
    }
    if (j != after.size())
        return false;
    for (const auto& [at, expiry] : renewed)
        records[at].expiry = expiry;
    recordOfLine = std::move(laterRecordOfLine);
    if (!gone.empty())
        leaveOut(gone);
    // The expiry orders kept: the renewed records taken out and merged back
    // in at their new places (a full sort of 100,000 took about 10 ms).
    std::vector<uint8_t> moved(records.size(), 0);
    std::vector<uint32_t> renewedRecords;
    for (const auto& change : renewed) {
        const uint32_t at = gone.empty() ? change.first : renumbered_[change.first];
        if (at == kNoRecord)
            continue;
        if (moved[at] == 0)
            renewedRecords.push_back(at);
        moved[at] = 1;
    }
    for (const bool descending : {false, true}) {
        const auto found = orders_.find({ViewOrder::Expires, descending});
        if (found == orders_.end())
            continue;
        const auto precedes = [&](uint32_t a, uint32_t b) {
            const int64_t ea = records[a].expiry;
            const int64_t eb = records[b].expiry;
            return ea != eb ? (descending ? ea > eb : ea < eb) : ipRank[a] < ipRank[b];
        };
        std::vector<uint32_t> stayed;
        stayed.reserve(found->second.size());
        for (const uint32_t i : found->second)
            if (moved[i] == 0)
                stayed.push_back(i);
        std::vector<uint32_t> back = renewedRecords;
        std::sort(back.begin(), back.end(), precedes);
        found->second.clear();
        std::merge(stayed.begin(), stayed.end(), back.begin(), back.end(), std::back_inserter(found->second),
                   precedes);
    }
    renumbered_.clear();
    text = std::move(later);
    logHash = laterHash;
    return true;
}

void LeaseView::leaveOut(const std::vector<uint8_t>& gone)
{
    // Every record number moves: what is kept per record goes by the new
    // ones, and whoever keeps answers per record asks again.
    renumbered_.assign(records.size(), kNoRecord);
    size_t stay = 0;
    std::string keptLowered;
    keptLowered.reserve(lowered.size());
    std::vector<uint32_t> keptLoweredAt;
    keptLoweredAt.reserve(records.size() + 1);
    for (size_t i = 0; i < records.size(); ++i) {
        if (gone[i] != 0)
            continue;
        renumbered_[i] = static_cast<uint32_t>(stay);
        keptLoweredAt.push_back(static_cast<uint32_t>(keptLowered.size()));
        keptLowered.append(lowered, loweredAt[i], loweredAt[i + 1] - loweredAt[i]);
        if (stay != i)
            records[stay] = std::move(records[i]);
        ++stay;
    }
    keptLoweredAt.push_back(static_cast<uint32_t>(keptLowered.size()));
    records.resize(stay);
    lowered = std::move(keptLowered);
    loweredAt = std::move(keptLoweredAt);
    for (uint32_t& at : recordOfLine)
        at = at == kNoRecord ? kNoRecord : renumbered_[at];
    // An order less some records is the order of the rest.
    const auto renumber = [&](std::vector<uint32_t>& order) {
        size_t out = 0;
        for (const uint32_t i : order)
            if (renumbered_[i] != kNoRecord)
                order[out++] = renumbered_[i];
        order.resize(out);
    };
    renumber(byIp);
    for (size_t i = 0; i < byIp.size(); ++i)
        ipRank[byIp[i]] = static_cast<uint32_t>(i);
    ipRank.resize(byIp.size());
    for (auto& kept : orders_)
        renumber(kept.second);
    for (KeptMatches& k : kept_) {
        size_t out = 0;
        k.matches.count = 0;
        for (size_t i = 0; i < gone.size(); ++i) {
            if (gone[i] != 0)
                continue;
            k.matches.member[out] = k.matches.member[i];
            k.matches.count += k.matches.member[out++];
        }
        k.matches.member.resize(out);
    }
    ++generation;
}

std::shared_ptr<LeaseView> makeLeaseView(std::vector<LeaseRecord> records, uint64_t logHash)
{
    auto view = std::make_shared<LeaseView>();
    view->logHash = logHash;
    view->records = std::move(records);
    const size_t n = view->records.size();
    std::vector<IpKey> keys(n);
    view->loweredAt.reserve(n + 1);
    for (size_t i = 0; i < n; ++i) {
        const LeaseRecord& r = view->records[i];
        keys[i] = ipKey(r);
        view->loweredAt.push_back(static_cast<uint32_t>(view->lowered.size()));
        appendLowered(view->lowered, r.ip);
        appendLowered(view->lowered, r.client);
        appendLowered(view->lowered, r.hostname);
    }
    view->loweredAt.push_back(static_cast<uint32_t>(view->lowered.size()));
    view->byIp.resize(n);
    for (size_t i = 0; i < n; ++i)
        view->byIp[i] = static_cast<uint32_t>(i);
    // Records equal in address and interface keep the log's order.
    std::sort(view->byIp.begin(), view->byIp.end(), [&](uint32_t a, uint32_t b) {
        if (keys[a] != keys[b])
            return keys[a] < keys[b];
        const std::string& ia = view->records[a].ifname;
        const std::string& ib = view->records[b].ifname;
        return ia != ib ? ia < ib : a < b;
    });
    view->ipRank.resize(n);
    for (size_t i = 0; i < n; ++i)
        view->ipRank[view->byIp[i]] = static_cast<uint32_t>(i);
    return view;
}

std::vector<LeaseRecord> recordsOfLogText(const std::string& log)
{
    LastView& last = lastView();
    std::shared_ptr<const LeaseView> kept;
    {
        const std::lock_guard<std::mutex> guard(last.lock);
        kept = last.view;
    }
    // A view is changed in place only while no one else holds it.
    if (kept && kept->text == log)
        return kept->records;
    return parseLeaseRecords(log);
}

bool refreshedLeaseView(std::shared_ptr<const LeaseView>& out, const char** failure)
{
    LastView& last = lastView();
    std::shared_ptr<LeaseView> kept;
    {
        const std::lock_guard<std::mutex> guard(last.lock);
        kept = last.view;
    }
    RefreshedLog refreshed;
    const RefreshFailure result = refreshLeaseLogSince(kLogUnit, kept ? &kept->logHash : nullptr, refreshed);
    if (result == RefreshFailure::Lock) {
        *failure = "cannot lock the lease log";
        return false;
    }
    if (result != RefreshFailure::None) {
        LOG_ERROR("Updating the lease log failed");
        *failure = "cannot update the lease log";
        return false;
    }
    if (refreshed.same || (kept && kept->logHash == refreshed.hash)) {
        out = kept;
        return true;
    }
    // dnsmasq renewed leases, or the expiry pass removed ended ones: the
    // view takes the new expiries and leaves the records out in place when
    // no one else holds it (copies are made only under the lock).
    {
        const std::lock_guard<std::mutex> guard(last.lock);
        if (kept && last.view == kept && kept.use_count() == 2) {
            const std::lock_guard<std::mutex> viewGuard(kept->lock);
            if (kept->takeRenewalsAndEnds(refreshed.text, refreshed.hash)) {
                out = kept;
                return true;
            }
        }
    }
    // The old view goes first, so that two are never held at once.
    kept.reset();
    {
        const std::lock_guard<std::mutex> guard(last.lock);
        last.view.reset();
    }
    std::shared_ptr<LeaseView> made = makeLeaseView(std::move(refreshed.text), refreshed.hash);
    out = made;
    const std::lock_guard<std::mutex> guard(last.lock);
    last.view = std::move(made);
    return true;
}

} // namespace orva
