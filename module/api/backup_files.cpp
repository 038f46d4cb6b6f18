/*
 * Decides by name alone which files in the settings folder belong to the module, and reads those
 * that a backup holds. The name tests build on each other: plain characters first, then the
 * module's patterns, then the exclusion of the DNS placeholder pair. The path tests at the end
 * apply the same patterns to full paths.
 */
#include "backup_files.h"

#include "conf/conf_change.h"
#include "conf/dhcp_server_conf.h"
#include "util/file_io.h"

#include <dirent.h>

namespace orva {

namespace {

constexpr size_t kMaxName = 128;
constexpr const char* kDnsPlaceholder = "dhcpd-dns-dns.";

bool startsWith(const std::string& text, const std::string& head)
{
    // compare clamps the length to the text, so a text shorter than the head compares unequal and
    // needs no size test.
    return text.compare(0, head.size(), head) == 0;
}

bool endsWith(const std::string& text, const std::string& tail)
{
    // The size test must come first: without it the unsigned subtraction would wrap and compare
    // would throw.
    return text.size() >= tail.size() && text.compare(text.size() - tail.size(), tail.size(), tail) == 0;
}

bool isPlainName(const std::string& name)
{
    // Refusing a leading dot rules out hidden files as well as "." and "..".
    if (name.empty() || name.size() > kMaxName || name[0] == '.')
        return false;
    for (const char c : name) {
        const bool letter = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
        if (!letter && c != '.' && c != '-' && c != '_')
            return false;
    }
    return true;
}

bool isPairFile(const std::string& name)
{
    return endsWith(name, ".conf") || endsWith(name, ".info");
}

// The stem between a prefix and the suffix: "eth0-eth00" of
// "dhcpd-eth0-eth00.conf".
std::string stemOf(const std::string& name, const std::string& prefix)
{
    // The name must already be known to start with the prefix and to have a suffix. The last dot
    // is taken, so an interface name may hold dots itself.
    const size_t dot = name.rfind('.');
    return name.substr(prefix.size(), dot - prefix.size());
}

bool isModuleName(const std::string& name)
{
    if (!isPlainName(name))
        return false;
    if (name == "dhcpd.info" || name == "dhcpdStatic.ori" || name == "dhcpdStatic.notes")
        return true;
    for (const char* prefix : {"dhcpd-", "wpad-", "ipv6-", "options-", "netboot-", "server-"}) {
        if (!startsWith(name, prefix))
            continue;
        const bool pair = isPairFile(name) || (std::string(prefix) == "dhcpd-" && endsWith(name, ".switched-off"));
        // An empty stem is refused: "wpad-.conf" matches prefix and suffix but names no interface.
        return pair && !stemOf(name, prefix).empty();
    }
    return false;
}

} // namespace

bool isBackupFileName(const std::string& name)
{
    return isModuleName(name) && !startsWith(name, kDnsPlaceholder);
}

std::string interfaceOfFileName(const std::string& name)
{
    for (const char* prefix : {"wpad-", "ipv6-", "options-", "netboot-", "server-"}) {
        if (startsWith(name, prefix))
            return stemOf(name, prefix);
    }
    if (startsWith(name, "options-"))
        return stemOf(name, "options-");
    if (!startsWith(name, "dhcpd-"))
        return "";
    std::string stem = stemOf(name, "dhcpd-");
    if (endsWith(name, ".switched-off"))
        return stem;
    // dhcpd-<if>-<tag>: the tag has no "-"; the placeholders are no interface.
    const size_t dash = stem.rfind('-');
    // "dhcpd-eth0-eth00.conf" has the stem "eth0-eth00", cut at its last dash to "eth0"; an
    // interface name with a dash of its own thus survives.
    const std::string ifname = dash == std::string::npos ? stem : stem.substr(0, dash);
    return ifname == "static" || ifname == "dns" ? "" : ifname;
}

std::map<std::string, std::string> backupFilesNow()
{
    std::map<std::string, std::string> files;
    const std::string dir = resolvePath(DHCPD_CONF_DIR);
    // A folder that cannot be resolved or opened gives an empty map, not an error.
    DIR* d = dir.empty() ? nullptr : opendir(dir.c_str());
    if (d == nullptr)
        return files;
    while (const dirent* entry = readdir(d)) {
        const std::string name = entry->d_name;
        if (!isBackupFileName(name))
            continue;
        // readConfFile takes regular files only: a link or a folder of such a name is no setting.
        if (const std::optional<std::string> content = readConfFile(DHCPD_CONF_DIR "/" + name))
            files[name] = *content;
    }
    closedir(d);
    return files;
}

bool isDerivedConfPath(const std::string& path)
{
    const std::string dir = DHCPD_CONF_DIR "/";
    return startsWith(path, dir + kDnsPlaceholder) || startsWith(path, dir + "dns-names-");
}

bool isModuleConfPath(const std::string& path)
{
    const std::string dir = DHCPD_CONF_DIR "/";
    // Tests isModuleName and not isBackupFileName, so that the DNS placeholder pair counts too. A
    // path into a subfolder fails, as "/" is not a plain character.
    return path == ORVA_INFO_CONF || (startsWith(path, dir) && isModuleName(path.substr(dir.size())));
}

} // namespace orva
