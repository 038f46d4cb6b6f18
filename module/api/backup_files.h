// The module's own settings files, as the backup and the revert of a
// recorded change know them: plain names in /etc/dhcpd of the module's
// patterns, and the platform's settings file whose "pxeenable" the module
// sets.
//
//   dhcpd.info, dhcpdStatic.ori,
//   dhcpd-<if>-<tag>.conf / .info, dhcpd-<if>.switched-off,
//   wpad-<if>.conf / .info, ipv6-<if>.conf / .info, options-<if>.conf / .info,
//   netboot-<if>.conf / .info
//
// Not settings, and so in no backup: dnsmasq's lease file, the lease log
// and its lock and state, the configuration lock, the journal and
// temporaries (all hidden or of other names), and the DNS placeholder pair
// dhcpd-dns-dns.* (it follows whether the name server runs, and every
// change decides it anew).
#ifndef ORVA_API_BACKUP_FILES_H
#define ORVA_API_BACKUP_FILES_H

#include <map>
#include <string>

namespace orva {

// A name a backup may hold: at most 128 bytes of letters, digits, ".", "-"
// and "_", not starting with ".", of one of the patterns above.
bool isBackupFileName(const std::string& name);

// The interface that a backup file's name belongs to; "" for the global
// files and the placeholder pairs.
std::string interfaceOfFileName(const std::string& name);

// Every backup file in /etc/dhcpd now, by name, with its content.
std::map<std::string, std::string> backupFilesNow();

// The DNS placeholder pair and the client names pairs, which every change
// decides anew.
bool isDerivedConfPath(const std::string& path);

// An appliance path that the module writes: a backup file or the DNS
// placeholder pair in /etc/dhcpd, or /etc/orvainfo.conf.
bool isModuleConfPath(const std::string& path);

} // namespace orva

#endif
