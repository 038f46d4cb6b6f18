#include "boot_files.h"

#include "boot_values.h"
#include "dhcp_server_conf.h"
#include "interface_pair.h"
#include "dnsmasq_values.h"
#include "interfaces.h"
#include "network_restart.h"
#include "olibc.h"
#include "revision.h"
#include "subnet_files.h"
#include "subnet_set.h"
#include "util/log.h"

#include <cstring>

static constexpr const char* kLogUnit = "dhcp_netboot";

namespace orva {

namespace {

using Row = Setting<BootFileSettings, BootFragment>;

// dnsmasq puts the boot file into the BOOTP file field of the reply, which
// holds 128 bytes with the closing NUL; a longer name would reach the
// client cut.
constexpr size_t kBootFileField = 127;

bool startsWith(const std::string& text, const char* prefix)
{
    return text.compare(0, strlen(prefix), prefix) == 0;
}

// What the boot line takes as one value: no blank, comma, double quote or
// control character (they would end it or change the line), no leading
// "tag:", and no backslash, which dnsmasq may take as an escape.
std::optional<std::string> lineValueProblem(const std::string& value)
{
    if (value.size() > kBootFileField)
        return std::string("is longer than 127 bytes, the most that the reply's boot file field holds");
    if (!isDnsmasqBootloader(value) || value.find('\\') != std::string::npos)
        return std::string("holds a blank, a comma, a double quote, a backslash or a control character "
                           "(write paths with /)");
    return std::nullopt;
}

std::optional<std::string> fileProblem(const std::string& value)
{
    if (value.empty())
        return std::nullopt;
    return lineValueProblem(value);
}

std::optional<std::string> urlProblem(const std::string& value)
{
    if (value.empty())
        return std::nullopt;
    const bool web = (startsWith(value, "http://") && value.size() > 7) ||
                     (startsWith(value, "https://") && value.size() > 8);
    if (!web)
        return std::string("is not an http:// or https:// URL");
    return lineValueProblem(value);
}

template <std::string BootFileSettings::*M>
std::optional<std::string> checkFile(const BootFileSettings& s)
{
    return fileProblem(s.*M);
}

template <std::string BootFileSettings::*M>
std::optional<std::string> checkUrl(const BootFileSettings& s)
{
    return urlProblem(s.*M);
}

template <std::string BootFileSettings::*M, BootClient C>
void writeFile(const BootFileSettings& s, BootFragment& f)
{
    bootFile(f, C) = s.*M;
}

template <std::string BootFileSettings::*M, BootClient C>
void readFile(const BootFragment& f, BootFileSettings& s)
{
    s.*M = bootFile(f, C);
}

bool anyFile(const BootFileSettings& s)
{
    for (const std::string* v : {&s.biosFile, &s.uefi64File, &s.arm64File, &s.httpBootUrl, &s.ipxeScriptUrl})
        if (!v->empty())
            return true;
    return false;
}

// A row of one client's file or URL.
Row fileRow(const char* name, std::string BootFileSettings::*member,
            std::optional<std::string> (*check)(const BootFileSettings&),
            void (*write)(const BootFileSettings&, BootFragment&),
            void (*read)(const BootFragment&, BootFileSettings&), const char* label, const char* help)
{
    return Row{name, SettingType::Text, member, "\"\"", {}, 0, 0, check, write, read, label, help};
}

const SettingTable<BootFileSettings, BootFragment> kTable = {
    Row{"enable",
        SettingType::Flag,
        &BootFileSettings::enable,
        "false",
        {},
        0,
        0,
        [](const BootFileSettings& s) -> std::optional<std::string> {
            if (s.enable && !anyFile(s))
                return std::string("is on, but no boot file or URL is given");
            return std::nullopt;
        },
        [](const BootFileSettings& s, BootFragment& f) { f.enabled = s.enable; },
        [](const BootFragment& f, BootFileSettings& s) { s.enable = f.enabled; },
        "Network boot by architecture",
        "Hands each network-boot client of this interface's subnets the boot file for its architecture; off "
        "keeps the files stored. The appliance serves none of them: a TFTP server must serve the boot files, and an "
        "HTTP server the URLs."},
    Row{"nextServer",
        SettingType::Text,
        &BootFileSettings::nextServer,
        "\"\"",
        {},
        0,
        0,
        [](const BootFileSettings& s) -> std::optional<std::string> {
            if (s.nextServer.empty())
                return std::nullopt;
            if (!isIPv4Text(s.nextServer) || s.nextServer == "0.0.0.0" || s.nextServer == "255.255.255.255")
                return std::string("is not an IPv4 address (empty: the appliance itself)");
            // It is stored in the boot lines; without one it would be lost.
            if (!anyFile(s))
                return std::string("is given, but no boot file or URL is");
            return std::nullopt;
        },
        [](const BootFileSettings& s, BootFragment& f) { f.nextServer = s.nextServer; },
        [](const BootFragment& f, BootFileSettings& s) { s.nextServer = f.nextServer; },
        "Boot server",
        "The address of the TFTP server that clients load the boot files from (next-server); empty for the "
        "appliance itself."},
    fileRow("biosFile", &BootFileSettings::biosFile, checkFile<&BootFileSettings::biosFile>,
            writeFile<&BootFileSettings::biosFile, BootClient::Bios>,
            readFile<&BootFileSettings::biosFile, BootClient::Bios>, "BIOS boot file",
            "For clients with a PC BIOS (architecture 0), e.g. pxelinux.0 or undionly.kpxe."),
    fileRow("uefi64File", &BootFileSettings::uefi64File, checkFile<&BootFileSettings::uefi64File>,
            writeFile<&BootFileSettings::uefi64File, BootClient::Uefi64>,
            readFile<&BootFileSettings::uefi64File, BootClient::Uefi64>, "UEFI x86-64 boot file",
            "For 64-bit PCs with UEFI (architectures 7 and 9), e.g. grubx64.efi, shimx64.efi or ipxe.efi."),
    fileRow("arm64File", &BootFileSettings::arm64File, checkFile<&BootFileSettings::arm64File>,
            writeFile<&BootFileSettings::arm64File, BootClient::Arm64>,
            readFile<&BootFileSettings::arm64File, BootClient::Arm64>, "UEFI ARM64 boot file",
            "For 64-bit ARM machines with UEFI (architecture 11), e.g. grubaa64.efi."),
    fileRow("httpBootUrl", &BootFileSettings::httpBootUrl, checkUrl<&BootFileSettings::httpBootUrl>,
            writeFile<&BootFileSettings::httpBootUrl, BootClient::HttpBoot>,
            readFile<&BootFileSettings::httpBootUrl, BootClient::HttpBoot>, "UEFI HTTP boot URL",
            "For UEFI HTTP boot (architecture 16): the URL of the boot image, e.g. http://10.0.0.5/bootx64.efi. "
            "These clients are also sent the vendor class HTTPClient that they need."),
    fileRow("ipxeScriptUrl", &BootFileSettings::ipxeScriptUrl, checkUrl<&BootFileSettings::ipxeScriptUrl>,
            writeFile<&BootFileSettings::ipxeScriptUrl, BootClient::Ipxe>,
            readFile<&BootFileSettings::ipxeScriptUrl, BootClient::Ipxe>, "iPXE script URL",
            "A client that runs iPXE already (user class iPXE) gets this script instead of its boot file again, "
            "which ends the loop of iPXE loading itself."),
};

} // namespace

const SettingTable<BootFileSettings, BootFragment>& bootFileSettingTable()
{
    return kTable;
}

std::string bootFilesConfPath(const std::string& ifname)
{
    return std::string(DHCPD_CONF_DIR "/netboot-") + ifname + ".conf";
}

std::string bootFilesInfoPath(const std::string& ifname)
{
    return std::string(DHCPD_CONF_DIR "/netboot-") + ifname + ".info";
}

BootFileSettings readBootFiles(const std::string& ifname)
{
    const std::optional<std::string> text = readConfFile(bootFilesConfPath(ifname));
    if (!text)
        return settingDefaults(kTable);
    BootFragment fragment = parseBootFragment(*text, ifname);
    fragment.enabled = infoSaysYes(bootFilesInfoPath(ifname));
    return readFragment(fragment, kTable);
}

std::string bootFilesText(const std::string& ifname, const BootFileSettings& settings)
{
    BootFragment fragment;
    fragment.ifname = ifname;
    writeFragment(settings, kTable, fragment);
    return formatBootFragment(fragment);
}

std::vector<Problem> bootFileWarnings(const std::string& /*ifname: any interface's PXE subnet counts*/,
                                      const BootFileSettings& settings)
{
    std::vector<Problem> out;
    if (!settings.enable)
        return out;
    for (const std::string& ifname : platformInterfaceNames()) {
        DHCP_PXE_SERVER_CONF pxe{};
        if (!isPXEIfType(ifname) || !hasSubnetConf(ifname, DHCPD_PXE_TAG) || !loadPxe(ifname, pxe) ||
            pxe.stConf.iEnable == 0 || pxe.szBootLoader[0] == '\0')
            continue;
        out.push_back(Problem{false, "enable",
                              "the PXE subnet of " + ifname +
                                  " is on and comes first: its clients, and every "
                                  "client of vendor class PXEClient, get its boot loader " +
                                  memberText(pxe.szBootLoader) + "; switch it off to boot by architecture",
                              "pxe-subnet-first"});
    }
    return out;
}

Outcome storeBootFiles(const std::string& ifname, const BootFileSettings& settings,
                       const std::optional<std::string>& revision)
{
    return storeInterfacePair(
        Revised::BootFiles, ifname, revision, {bootFilesConfPath(ifname), bootFilesInfoPath(ifname)},
        [&]() -> std::optional<PairContent> {
            if (!settings.enable && !anyFile(settings))
                return std::nullopt;
            return PairContent{bootFilesText(ifname, settings), settings.enable};
        },
        [&](const std::string& path) {
            LOG_ERROR("Cannot write [%s]", path.c_str());
            return operationFailed("cannot write the network boot files of " + ifname);
        });
}

} // namespace orva
