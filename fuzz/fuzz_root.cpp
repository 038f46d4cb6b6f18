/*
 * Gives the fuzz targets a throwaway appliance root and puts it back to one known state between
 * inputs. resetRoot makes the directory on its first call, and on every call deletes what the last
 * input left and rewrites the fixture files. It has to come before the other helpers that touch
 * files, since they prefix their paths with the shared gRoot, which is empty until then and would
 * leave them pointing at the real /etc. After a write, dnsmasqRefusal puts the resulting fragments
 * to dnsmasq itself.
 */
#include "fuzz_root.h"

#include "dnsmasq_run.h"
#include "syslog_hook.h"

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <vector>
#include <unistd.h>

namespace orva_fuzz {

namespace {

const char* const kInterfaces = "eth0 0\neth1 0\nbond0 1\nwlan0 2\neth0.10 3\n";

const char* const kSubnetConf = "interface=eth0\n"
                                "dhcp-range=set:eth00,192.168.1.100,192.168.1.200,255.255.255.0,86400\n"
                                "dhcp-option=tag:eth00,option:router,192.168.1.1\n"
                                "dhcp-option=tag:eth00,option:domain-search,lan\n"
                                "dhcp-option=tag:eth00,option:domain-name,lan\n"
                                "dhcp-option=tag:eth00,option:dns-server,192.168.1.1\n";

// A stored PXE range without a lease time: every path that rewrites the
// PXE pair must keep such a range one that dnsmasq takes.
const char* const kPxeConf = "interface=eth0\n"
                             "dhcp-range=set:pxe,192.168.1.100,192.168.1.200,255.255.255.0\n"
                             "dhcp-option=tag:pxe,option:router,192.168.1.1\n"
                             "dhcp-option=tag:pxe,option:dns-server,192.168.1.1\n"
                             "dhcp-boot=tag:pxe,netboot.0\n"
                             "dhcp-vendorclass=set:pxe,PXEClient\n";

const char* const kStatic = "dhcp-host=aa:aa:aa:aa:aa:01,res,192.168.1.5,86400\n"
                            "dhcp-host=id:00:01:00:01:aa:03,,[2001:db8::3],86400\n";

// Expiry times of 0 and 1 are long past. The first and last records match the two reservations in
// kStatic; the second has no host name, and its client has a later expiry in kDnsmasqLeases, which
// gives the lease update something to carry over.
const char* const kLeaseLog = "0 aa:aa:aa:aa:aa:01 192.168.1.5 res eth0\n"
                              "1 aa:aa:aa:aa:aa:04 192.168.1.20 eth0\n"
                              "1 aa:aa:aa:aa:aa:03 192.168.1.10 recent eth0\n"
                              "0 00:01:00:01:aa:03 2001:db8::3 v6res eth0\n";

const char* const kDnsmasqLeases = "1900000000 aa:aa:aa:aa:aa:04 192.168.1.20 * 01:aa\n";

std::string gRoot;

// The result is always true; it exists so that a static initialiser can run this once.
bool makeRoot()
{
    // Messages go nowhere: the module logs on every refusal.
    orva::setSyslogSink(nullptr);
    orva::setSyslogForward(false);
    // A memory file system when there is one: every input rewrites the
    // fixture, and on a disk file system that costs more than the input.
    const char* tmp = getenv("TMPDIR");
    std::string base = tmp != nullptr && *tmp != '\0' ? tmp : "/tmp";
    // A TMPDIR that is set wins; /dev/shm is tried only without one, and /tmp remains when that is
    // not writable.
    if ((tmp == nullptr || *tmp == '\0') && access("/dev/shm", W_OK) == 0)
        base = "/dev/shm";
    std::string pattern = base + "/orva-fuzz-XXXXXX";
    if (mkdtemp(&pattern[0]) == nullptr)
        throw std::runtime_error("mkdtemp failed");
    gRoot = pattern;
    setenv("ORVA_ROOT", gRoot.c_str(), 1);
    // Runs on a normal exit only: abort() skips it, so the root of a failed check stays on disk.
    atexit([] {
        std::error_code ec;
        std::filesystem::remove_all(gRoot, ec);
    });
    return true;
}

struct FixtureFile {
    const char* path;
    const char* content;
};

// Used twice: isFixture spares these paths and resetRoot rewrites them, so a file added here is
// covered by both.
const FixtureFile kFixture[] = {
    {"/etc/orva/interfaces", kInterfaces},
    {"/etc/dhcpd/dhcpd-eth0-eth00.conf", kSubnetConf},
    {"/etc/dhcpd/dhcpd-eth0-eth00.info", "enable=\"yes\"\n"},
    {"/etc/dhcpd/dhcpd-eth0-pxe.conf", kPxeConf},
    {"/etc/dhcpd/dhcpd-eth0-pxe.info", "enable=\"no\"\n"},
    {"/etc/dhcpd/dhcpdStatic.ori", kStatic},
    {"/etc/dhcpd/dhcpd-leases.log", kLeaseLog},
    {"/etc/dhcpd/dhcpd.conf.leases", kDnsmasqLeases},
};

// Parents first.
const char* const kFixtureDirs[] = {"/etc", "/etc/dhcpd", "/etc/orva"};

// A file or directory of the fixture, of the right kind.
bool isFixture(const std::filesystem::directory_entry& entry)
{
    std::error_code ec;
    // Asked first, because the checks below follow links: a link left at a fixture path would pass
    // as a regular file, and the rewrite would go through it to its target.
    if (entry.is_symlink(ec))
        return false;
    const std::string path = entry.path().string();
    for (const FixtureFile& f : kFixture)
        if (gRoot + f.path == path)
            return entry.is_regular_file(ec);
    for (const char* d : kFixtureDirs)
        if (gRoot + d == path)
            return entry.is_directory(ec);
    return false;
}

// Everything in dir that an input left and the fixture does not hold.
void removeLeftovers(const std::string& dir)
{
    std::error_code ec;
    // Looks at one level only, so resetRoot calls this for each fixture directory.
    for (const auto& entry : std::filesystem::directory_iterator(dir, ec)) {
        if (!isFixture(entry))
            std::filesystem::remove_all(entry.path(), ec);
    }
}

} // namespace

// Creates no directories: the parent must be there already, as it is after resetRoot for the
// fixture's own.
void writeRootFile(const std::string& appliancePath, const std::string& content)
{
    std::ofstream out(gRoot + appliancePath, std::ios::binary | std::ios::trunc);
    out << content;
}

// A file that is missing reads as empty text.
std::string readRootFile(const std::string& appliancePath)
{
    std::ifstream in(gRoot + appliancePath, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

void resetRoot()
{
    static const bool made = makeRoot();
    (void)made;
    std::error_code ec;
    removeLeftovers(gRoot);
    // Each parent is cleaned before its child is made. If an input left /etc/dhcpd as a plain
    // file, cleaning /etc removes it as the wrong kind, and the next round can create the
    // directory.
    for (const char* d : kFixtureDirs) {
        std::filesystem::create_directories(gRoot + d, ec);
        removeLeftovers(gRoot + d);
    }
    // Rewritten in place: the same files, the same fixture every time.
    for (const FixtureFile& f : kFixture)
        writeRootFile(f.path, f.content);
    // No /etc/rc.network: a restart fails at once instead of running a script.
}

// Empty means either that dnsmasq took the fragments or that it is not installed; otherwise the
// text holds the fragments and dnsmasq's words.
std::string dnsmasqRefusal()
{
    static const bool installed = [] {
        if (!orva_test::dnsmasqProgram().empty())
            return true;
        fprintf(stderr, "fuzz: dnsmasq is not installed, fragments are not checked\n");
        return false;
    }();
    if (!installed)
        return std::string();
    std::vector<std::string> fragments = {"/dev/null"};
    std::string listed;
    std::error_code ec;
    for (const auto& entry : std::filesystem::directory_iterator(gRoot + "/etc/dhcpd", ec)) {
        const std::string name = entry.path().filename().string();
        // Takes dhcpd-eth0-pxe.conf even though its .info says no, but not dhcpd.conf.leases,
        // which only contains .conf, nor names that begin with a dot.
        if (name.size() > 5 && name.compare(name.size() - 5, 5, ".conf") == 0 && name[0] != '.') {
            fragments.push_back(entry.path().string());
            listed += "--- " + name + "\n" + readRootFile("/etc/dhcpd/" + name);
        }
    }
    const std::string words = orva_test::dnsmasqRefusal(fragments);
    return words.empty() ? std::string() : listed + "--- dnsmasq says:\n" + words;
}

std::string inputText(const uint8_t* data, size_t size)
{
    // Built with the size, so zero bytes in the input are kept.
    return std::string(reinterpret_cast<const char*>(data), size);
}

} // namespace orva_fuzz
