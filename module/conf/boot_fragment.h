// The boot files of one interface by client architecture,
// /etc/dhcpd/netboot-<if>.conf, as fields: the one form its writer gives it
// and its reader takes back.
//
//   dhcp-match=set:nb-bios,option:client-arch,0
//   dhcp-match=set:nb-efi64,option:client-arch,7
//   dhcp-match=set:nb-efi64,option:client-arch,9
//   dhcp-userclass=set:nb-ipxe,iPXE
//   dhcp-match=set:nb-ipxe,175
//   dhcp-boot=tag:eth0,tag:!pxe,tag:!nb-ipxe,tag:nb-bios,undionly.kpxe,,10.213.0.5
//   dhcp-boot=tag:eth0,tag:!pxe,tag:!nb-ipxe,tag:nb-efi64,ipxe.efi,,10.213.0.5
//   dhcp-boot=tag:eth0,tag:!pxe,tag:nb-ipxe,http://10.213.0.5/boot.ipxe,,10.213.0.5
//
// Every boot line names the interface (dnsmasq sets the name of the
// interface a request came in on as a tag), so interfaces do not mix. The
// match tags are shared: another interface's fragment may set them too,
// which only repeats the same match. Each boot line excludes the others by
// its tags, because dnsmasq would otherwise pick among matching lines by
// the order it read them in:
//   - tag:!pxe: the PXE subnet's own boot line (dhcp-boot=tag:pxe,...)
//     serves its range and every client of vendor class PXEClient while it
//     is on; these lines stand back for it;
//   - tag:!nb-ipxe (only where an iPXE script is given): a client that
//     runs iPXE already gets the script, not the loader again.
// An HTTP boot client is also sent vendor class "HTTPClient" (option 60),
// without which UEFI firmware does not take the URL.
#ifndef ORVA_CONF_BOOT_FRAGMENT_H
#define ORVA_CONF_BOOT_FRAGMENT_H

#include <array>
#include <string>

namespace orva {

// The clients that get a boot file of their own.
enum class BootClient { Bios, Uefi64, Arm64, HttpBoot, Ipxe };
constexpr size_t kBootClients = 5;

struct BootFragment {
    std::string ifname;
    bool enabled = false;                        // the pair's .info: served
    std::string nextServer;                      // the boot server (siaddr); "" for the appliance itself
    std::array<std::string, kBootClients> files; // by BootClient; "" for none
};

inline std::string& bootFile(BootFragment& f, BootClient c)
{
    return f.files[static_cast<size_t>(c)];
}

inline const std::string& bootFile(const BootFragment& f, BootClient c)
{
    return f.files[static_cast<size_t>(c)];
}

std::string formatBootFragment(const BootFragment& fragment);

// Reads text as formatBootFragment writes it; a line it does not know (or
// of another interface) is passed over, a file it lacks stays "".
BootFragment parseBootFragment(const std::string& text, const std::string& ifname);

} // namespace orva

#endif
