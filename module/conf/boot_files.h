// Network boot by client architecture on one interface: the boot server
// and a boot file for each kind of client, chosen by the architecture the
// client sends (option 93), and the iPXE script for a client that runs iPXE
// already. Stored as the pair /etc/dhcpd/netboot-<if>.conf (the dnsmasq
// fragment, which is also the store: its reader gives the settings back; see
// boot_fragment.h) and netboot-<if>.info (enable="yes" when switched on).
// Nothing set and switched off: no pair.
//
// The files are for the clients of the interface's ordinary subnets. The
// PXE subnet (the PXE rows, one boot loader) keeps serving as it did and
// comes first while it is on: its range, and every client of vendor class
// PXEClient, get its boot loader. The dry run warns of that at "enable".
//
// The appliance serves none of the files: a TFTP server (an HTTP server for
// the URLs) at the boot server address must.
#ifndef ORVA_CONF_BOOT_FILES_H
#define ORVA_CONF_BOOT_FILES_H

#include "boot_fragment.h"
#include "dry_run.h"
#include "setting_table.h"
#include "util/error_reply.h"

#include <optional>
#include <string>
#include <vector>

namespace orva {

struct BootFileSettings {
    bool enable = false;
    std::string nextServer;
    std::string biosFile;
    std::string uefi64File;
    std::string arm64File;
    std::string httpBootUrl;
    std::string ipxeScriptUrl;
};

// The one declaration of every network-boot-by-architecture setting.
const SettingTable<BootFileSettings, BootFragment>& bootFileSettingTable();

std::string bootFilesConfPath(const std::string& ifname);
std::string bootFilesInfoPath(const std::string& ifname);

// The stored settings of ifname; the defaults where no pair is stored.
BootFileSettings readBootFiles(const std::string& ifname);

// The .conf text that settings are stored as.
std::string bootFilesText(const std::string& ifname, const BootFileSettings& settings);

// What the set accepts but what will not work as meant: a PXE subnet that
// is on and hands out its boot loader first (a warning at "enable"; the
// PXE subnet of any interface counts, its vendor-class line tags clients on
// every interface).
std::vector<Problem> bootFileWarnings(const std::string& ifname, const BootFileSettings& settings);

// Writes the pair under the configuration lock, all or nothing, and
// restarts the service; a restart that dnsmasq refuses puts the previous
// pair back. A revision that is given and no longer the stored one is
// refused (4300), nothing written.
Outcome storeBootFiles(const std::string& ifname, const BootFileSettings& settings,
                       const std::optional<std::string>& revision = std::nullopt);

} // namespace orva

#endif
