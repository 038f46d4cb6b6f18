#include "fuzz_root.h"

#include "syslog_hook.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <stdexcept>

namespace orva_fuzz {

namespace {

const char* const kInterfaces = "eth0 0\neth1 0\nbond0 1\nwlan0 2\neth0.10 3\n";

const char* const kSubnetConf = "interface=eth0\n"
                                "dhcp-range=set:eth00,192.168.1.100,192.168.1.200,255.255.255.0,86400\n"
                                "dhcp-option=tag:eth00,option:router,192.168.1.1\n"
                                "dhcp-option=tag:eth00,option:domain-search,lan\n"
                                "dhcp-option=tag:eth00,option:domain-name,lan\n"
                                "dhcp-option=tag:eth00,option:dns-server,192.168.1.1\n";

const char* const kPxeConf = "interface=eth0\n"
                             "dhcp-range=set:pxe,192.168.1.100,192.168.1.200,255.255.255.0,86400\n"
                             "dhcp-option=tag:pxe,option:router,192.168.1.1\n"
                             "dhcp-option=tag:pxe,option:dns-server,192.168.1.1\n"
                             "dhcp-boot=tag:pxe,netboot.0\n"
                             "dhcp-vendorclass=set:pxe,PXEClient\n";

const char* const kStatic = "dhcp-host=aa:aa:aa:aa:aa:01,res,192.168.1.5,86400\n"
                            "dhcp-host=id:00:01:00:01:aa:03,,[2001:db8::3],86400\n";

const char* const kLeaseLog = "0 aa:aa:aa:aa:aa:01 192.168.1.5 res eth0\n"
                              "1 aa:aa:aa:aa:aa:04 192.168.1.20 eth0\n"
                              "1 aa:aa:aa:aa:aa:03 192.168.1.10 recent eth0\n"
                              "0 00:01:00:01:aa:03 2001:db8::3 v6res eth0\n";

const char* const kDnsmasqLeases = "1900000000 aa:aa:aa:aa:aa:04 192.168.1.20 * 01:aa\n";

std::string gRoot;

bool makeRoot()
{
    // Messages go nowhere: the module logs on every refusal.
    orva::setSyslogSink(nullptr);
    orva::setSyslogForward(false);
    const char* tmp = getenv("TMPDIR");
    std::string pattern = std::string(tmp != nullptr && *tmp != '\0' ? tmp : "/tmp") + "/orva-fuzz-XXXXXX";
    if (mkdtemp(&pattern[0]) == nullptr)
        throw std::runtime_error("mkdtemp failed");
    gRoot = pattern;
    setenv("ORVA_ROOT", gRoot.c_str(), 1);
    atexit([] {
        std::error_code ec;
        std::filesystem::remove_all(gRoot, ec);
    });
    return true;
}

} // namespace

void writeRootFile(const std::string& appliancePath, const std::string& content)
{
    std::ofstream out(gRoot + appliancePath, std::ios::binary | std::ios::trunc);
    out << content;
}

void resetRoot()
{
    static const bool made = makeRoot();
    (void)made;
    std::error_code ec;
    std::filesystem::remove_all(gRoot + "/etc", ec);
    std::filesystem::create_directories(gRoot + "/etc/dhcpd");
    std::filesystem::create_directories(gRoot + "/etc/orva");
    writeRootFile("/etc/orva/interfaces", kInterfaces);
    writeRootFile("/etc/dhcpd/dhcpd-eth0-eth00.conf", kSubnetConf);
    writeRootFile("/etc/dhcpd/dhcpd-eth0-eth00.info", "enable=\"yes\"\n");
    writeRootFile("/etc/dhcpd/dhcpd-eth0-pxe.conf", kPxeConf);
    writeRootFile("/etc/dhcpd/dhcpd-eth0-pxe.info", "enable=\"no\"\n");
    writeRootFile("/etc/dhcpd/dhcpdStatic.ori", kStatic);
    writeRootFile("/etc/dhcpd/dhcpd-leases.log", kLeaseLog);
    writeRootFile("/etc/dhcpd/dhcpd.conf.leases", kDnsmasqLeases);
    // No /etc/rc.network: a restart fails at once instead of running a script.
}

std::string inputText(const uint8_t* data, size_t size)
{
    return std::string(reinterpret_cast<const char*>(data), size);
}

} // namespace orva_fuzz
