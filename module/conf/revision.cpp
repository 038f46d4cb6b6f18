#include "revision.h"

#include "boot_files.h"
#include "conf_change.h"
#include "dhcp_server_conf.h"
#include "ipv6_settings.h"
#include "server_setting_table.h"
#include "option_entries.h"
#include "reservation_rules.h"
#include "subnet_files.h"
#include "subnet_set.h"
#include "switched_off.h"
#include "wpad.h"

#include <cstdint>
#include <cstdio>
#include <vector>

namespace orva {

namespace {

// FNV-1a, 64 bits: well known and plenty to tell two states of a few files
// apart; not meant to resist a forger (the caller is authenticated).
class Fnv64 {
public:
    void add(const std::string& bytes)
    {
        for (const char c : bytes) {
            hash_ ^= static_cast<unsigned char>(c);
            hash_ *= 0x100000001b3ull;
        }
    }
    std::string hex() const
    {
        char text[17];
        snprintf(text, sizeof(text), "%016llx", static_cast<unsigned long long>(hash_));
        return text;
    }

private:
    uint64_t hash_ = 0xcbf29ce484222325ull;
};

// Each file by its name, then whether it is there, then its length and its
// content, so that no two sets of files run together into one text.
std::string hashOfFiles(const std::vector<std::string>& paths)
{
    Fnv64 h;
    for (const std::string& path : paths) {
        const std::optional<std::string> content = readConfFile(path);
        h.add(path);
        h.add(content ? std::string("\n+") + std::to_string(content->size()) + "\n" + *content : "\n-\n");
    }
    return h.hex();
}

void addPair(std::vector<std::string>& paths, const std::string& ifname, const std::string& tag)
{
    paths.push_back(subnetConfPath(ifname.c_str(), tag.c_str()));
    paths.push_back(subnetInfoPath(ifname.c_str(), tag.c_str()));
}

std::vector<std::string> filesOf(Revised what, const std::string& ifname)
{
    std::vector<std::string> paths;
    switch (what) {
    case Revised::ServerSettings:
        for (const int index : storedOrdinaryIndexes(ifname))
            addPair(paths, ifname, ordinaryTag(ifname.c_str(), index));
        addPair(paths, ifname, DHCPD_PXE_TAG);
        paths.push_back(switchedOffPath(ifname));
        // The pair of the members since version 2 counts where it is
        // stored, so that an interface without it keeps its revision.
        for (const std::string& path : {serverConfPath(ifname), serverInfoPath(ifname)})
            if (readConfFile(path))
                paths.push_back(path);
        break;
    case Revised::NetworkBoot:
        addPair(paths, ifname, DHCPD_PXE_TAG);
        break;
    case Revised::Wpad:
        paths = {wpadInfoPath(ifname), wpadConfPath(ifname), kProxyOptionsInfo};
        break;
    case Revised::Reservations:
        paths = {DHCPD_STATIC_FILE, kReservationNotesFile};
        break;
    case Revised::Ipv6:
        paths = {ipv6ConfPath(ifname), ipv6InfoPath(ifname)};
        break;
    case Revised::Options:
        paths = {optionsConfPath(ifname), optionsInfoPath(ifname)};
        break;
    case Revised::BootFiles:
        paths = {bootFilesConfPath(ifname), bootFilesInfoPath(ifname)};
        break;
    }
    return paths;
}

const char* staleDesc(Revised what)
{
    switch (what) {
    case Revised::ServerSettings:
        return "the server settings changed since they were loaded; reload them";
    case Revised::NetworkBoot:
        return "the network boot settings changed since they were loaded; reload them";
    case Revised::Wpad:
        return "the WPAD settings changed since they were loaded; reload them";
    case Revised::Ipv6:
        return "the IPv6 settings changed since they were loaded; reload them";
    case Revised::Options:
        return "the DHCP options changed since they were loaded; reload them";
    case Revised::BootFiles:
        return "the network boot files changed since they were loaded; reload them";
    case Revised::Reservations:
        break;
    }
    return "the reservations changed since they were loaded; reload them";
}

} // namespace

std::string revisionOf(Revised what, const std::string& ifname)
{
    return hashOfFiles(filesOf(what, ifname));
}

Outcome checkRevision(Revised what, const std::string& ifname, const std::optional<std::string>& given)
{
    if (!given || *given == revisionOf(what, ifname))
        return std::nullopt;
    return operationFailed(staleDesc(what));
}

} // namespace orva
