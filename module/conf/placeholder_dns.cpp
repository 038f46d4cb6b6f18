// The DNS placeholder pair: while the appliance's own DNS server "named"
// runs, its first line "port=0" switches dnsmasq's DNS side off so that
// dnsmasq serves DHCP only. Everything in it points at the loopback address.
#include "placeholders.h"

#include "conf_change.h"
#include "dhcp_server_conf.h"
#include "subnet_files.h"
#include "olibc.h"
#include "util/log.h"

#include <string>

static constexpr const char* kLogUnit = "orvadhcp_decide_enable_dns_server";

#define DNS_STEP_FAILED "Disable dnsmasq DNS SERVER failed %s(%d)"

namespace {

constexpr const char* kDnsConf = DHCPD_FILE_PREFIX "-dns-dns.conf";
constexpr const char* kDnsInfo = DHCPD_FILE_PREFIX "-dns-dns.info";

// What the steps below leave in the .conf.
constexpr const char* kDnsConfText = "port=0\n"
                                     "interface=dns\n"
                                     "dhcp-range=set:dns,127.0.0.1,127.0.0.1,255.255.255.0,86400\n"
                                     "dhcp-option=tag:dns,option:router,127.0.0.1\n"
                                     "dhcp-option=tag:dns,option:dns-server,127.0.0.1\n";

std::string keyValueLine(const char* key, const char* value)
{
    return std::string(key) + "=" + value;
}

} // namespace

int ORVADHCPDecideDisableDNS(void)
{
    // The pair reflects only the decision taken now: nothing of an earlier
    // pair survives, and none is left while "named" is down.
    OLIBCSysUnlink(kDnsConf);
    OLIBCSysUnlink(kDnsInfo);
    if (OLIBCIsProcAlive("named") != 1)
        return 1;

    for (const char* path : {kDnsConf, kDnsInfo}) {
        if (OLIBCFileTouch(path) != 0) {
            LOG_ERROR("File [%s] touch failed.", path);
            return 0;
        }
    }
    // Every state that these steps pass through is a fragment that dnsmasq
    // takes, so a crash half way leaves nothing that stops the service.
    if (OLIBCFileSetKeyValue(kDnsConf, "port", "0", nullptr) != 1) {
        LOG_ERROR(DNS_STEP_FAILED, __func__, __LINE__);
        return 0;
    }
    if (OLIBCFileSetKeyValue(kDnsInfo, "enable", "yes", "%s=\"%s\"\n") != 1) {
        LOG_ERROR(DNS_STEP_FAILED, __func__, __LINE__);
        return 0;
    }
    if (OLIBCFileSetKeyValue(kDnsConf, "interface", "dns", nullptr) != 1) {
        LOG_ERROR(DNS_STEP_FAILED, __func__, __LINE__);
        return 0;
    }
    if (OLIBCFileSetKeyValue(kDnsConf, "dhcp-range", "set:dns,127.0.0.1,127.0.0.1,255.255.255.0,86400", nullptr) !=
        1) {
        LOG_ERROR(DNS_STEP_FAILED, __func__, __LINE__);
        return 0;
    }
    const std::string router = keyValueLine("dhcp-option", "tag:dns,option:router,127.0.0.1");
    if (OLIBCFileAddLine(kDnsConf, 0, router.c_str(), 1) != 1) {
        LOG_ERROR(DNS_STEP_FAILED, __func__, __LINE__);
        return 0;
    }
    const std::string dnsServer = keyValueLine("dhcp-option", "tag:dns,option:dns-server,127.0.0.1");
    if (OLIBCFileAddLine(kDnsConf, 0, dnsServer.c_str(), 1) != 1) {
        LOG_ERROR(DNS_STEP_FAILED, __func__, __LINE__);
        return 0;
    }
    return 1;
}

void orva::planDnsPlaceholder(ConfChange& change)
{
    if (OLIBCIsProcAlive("named") != 1) {
        change.remove(kDnsConf);
        change.remove(kDnsInfo);
        return;
    }
    change.write(kDnsConf, kDnsConfText);
    change.write(kDnsInfo, formatEnableInfo(true));
}

bool orva::dnsPlaceholderStored()
{
    return readConfFile(kDnsConf).has_value();
}
