#include "boot_fragment.h"

#include <vector>

namespace orva {

namespace {

struct ClientLines {
    BootClient client;
    const char* tag;
    std::vector<const char*> matches; // the lines that set the tag
};

const std::array<ClientLines, kBootClients> kClients = {{
    {BootClient::Bios, "nb-bios", {"dhcp-match=set:nb-bios,option:client-arch,0"}},
    {BootClient::Uefi64,
     "nb-efi64",
     {"dhcp-match=set:nb-efi64,option:client-arch,7", "dhcp-match=set:nb-efi64,option:client-arch,9"}},
    {BootClient::Arm64, "nb-arm64", {"dhcp-match=set:nb-arm64,option:client-arch,11"}},
    {BootClient::HttpBoot, "nb-http", {"dhcp-match=set:nb-http,option:client-arch,16"}},
    // iPXE says so by its user class, and by the options it adds (175).
    {BootClient::Ipxe, "nb-ipxe", {"dhcp-userclass=set:nb-ipxe,iPXE", "dhcp-match=set:nb-ipxe,175"}},
}};

constexpr const char* kNotPxe = "tag:!pxe,";
constexpr const char* kNotIpxe = "tag:!nb-ipxe,";

std::vector<std::string> splitCommas(const std::string& text)
{
    std::vector<std::string> parts;
    size_t start = 0;
    for (;;) {
        const size_t comma = text.find(',', start);
        parts.push_back(text.substr(start, comma == std::string::npos ? std::string::npos : comma - start));
        if (comma == std::string::npos)
            return parts;
        start = comma + 1;
    }
}

// The tags a boot line of client starts with, after the interface's.
std::string clientTags(const BootFragment& f, const ClientLines& c)
{
    std::string tags = kNotPxe;
    if (c.client != BootClient::Ipxe && !bootFile(f, BootClient::Ipxe).empty())
        tags += kNotIpxe;
    return tags + "tag:" + c.tag + ",";
}

} // namespace

std::string formatBootFragment(const BootFragment& f)
{
    std::string matches;
    std::string boots;
    const std::string server = f.nextServer.empty() ? "" : ",," + f.nextServer;
    for (const ClientLines& c : kClients) {
        const std::string& file = bootFile(f, c.client);
        if (file.empty())
            continue;
        for (const char* line : c.matches)
            matches += std::string(line) + "\n";
        const std::string tags = "tag:" + f.ifname + "," + clientTags(f, c);
        boots += "dhcp-boot=" + tags + file + server + "\n";
        if (c.client == BootClient::HttpBoot)
            boots += "dhcp-option-force=" + tags + "60,HTTPClient\n";
    }
    return matches + boots;
}

BootFragment parseBootFragment(const std::string& text, const std::string& ifname)
{
    BootFragment f;
    f.ifname = ifname;
    const std::string head = "dhcp-boot=tag:" + ifname + ",";
    size_t start = 0;
    while (start < text.size()) {
        size_t end = text.find('\n', start);
        if (end == std::string::npos)
            end = text.size();
        const std::string line = text.substr(start, end - start);
        start = end + 1;
        if (line.compare(0, head.size(), head) != 0)
            continue;
        for (const ClientLines& c : kClients) {
            // Whether the others' lines exclude iPXE clients follows from
            // the iPXE line, which may come after them: both forms are taken.
            std::string rest = line.substr(head.size());
            const std::string plain = std::string(kNotPxe) + "tag:" + c.tag + ",";
            const std::string notIpxe = std::string(kNotPxe) + kNotIpxe + "tag:" + c.tag + ",";
            if (rest.compare(0, notIpxe.size(), notIpxe) == 0)
                rest.erase(0, notIpxe.size());
            else if (rest.compare(0, plain.size(), plain) == 0)
                rest.erase(0, plain.size());
            else
                continue;
            const std::vector<std::string> parts = splitCommas(rest);
            if (parts[0].empty() || (parts.size() != 1 && (parts.size() != 3 || !parts[1].empty())))
                break;
            bootFile(f, c.client) = parts[0];
            if (parts.size() == 3)
                f.nextServer = parts[2];
            break;
        }
    }
    return f;
}

} // namespace orva
