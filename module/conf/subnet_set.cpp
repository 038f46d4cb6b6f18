#include "subnet_set.h"

#include "activation.h"
#include "placeholders.h"
#include "pxe_files.h"
#include "subnet_files.h"
#include "util/file_io.h"
#include "util/log.h"

// What these steps log is what the calls that change subnets log.
static constexpr const char* kLogUnit = "dhcp_base";

namespace orva {

namespace {

// dnsmasq's lease time for a range line that names none.
constexpr int kDnsmasqDefaultLeaseSeconds = 3600;

void keepServedLeaseTime(DHCP_SERVER_CONF& conf)
{
    if (conf.iLeaseTime < 0)
        conf.iLeaseTime = kDnsmasqDefaultLeaseSeconds;
}

} // namespace

bool hasSubnetConf(const std::string& ifname, const std::string& tag)
{
    return isReadable(subnetConfPath(ifname.c_str(), tag.c_str()).c_str());
}

Outcome forEachOrdinarySubnet(const std::string& ifname, const char* readDesc,
                              const std::function<Outcome(DHCP_SERVER_CONF&, const std::string& tag)>& visit)
{
    for (int index = 0;; ++index) {
        const std::string tag = ordinaryTag(ifname.c_str(), index);
        if (!hasSubnetConf(ifname, tag))
            return std::nullopt;
        DHCP_SERVER_CONF conf{};
        if (ORVADHCPGetDhcpServerConf(tag.c_str(), ifname.c_str(), &conf) == 0) {
            LOG_ERROR("Cannot get dhcp server config on interface:%s", ifname.c_str());
            return operationFailed(readDesc);
        }
        if (Outcome failed = visit(conf, tag))
            return failed;
    }
}

bool storeSubnet(DHCP_SERVER_CONF& conf, bool enable)
{
    keepServedLeaseTime(conf);
    return ORVADHCPSetDhcpServerConfigFiles(&conf, enable ? 1 : 0) != 0;
}

void storeOrdinarySubnet(DHCP_SERVER_CONF& conf, bool activated)
{
    conf.iEnable = activated ? 1 : 0;
    if (!storeSubnet(conf, true))
        LOG_ERROR("Write DHCP Server Config Files failed!");
    if (!activated && !storeSubnet(conf, false))
        LOG_ERROR("Write DHCP Server Config Files failed!");
}

Outcome switchOffOrdinarySubnets(const std::string& ifname)
{
    return forEachOrdinarySubnet(ifname, "cannot get dhcp server config!", [](DHCP_SERVER_CONF& conf, const std::string&) -> Outcome {
        if (!storeSubnet(conf, false))
            return operationFailed("set dhcp server config failed!");
        return std::nullopt;
    });
}

bool loadPxe(const std::string& ifname, DHCP_PXE_SERVER_CONF& pxe)
{
    return ORVANetGetDhcpPXEServerConf(DHCPD_PXE_TAG, ifname.c_str(), &pxe) != 0;
}

bool storePxe(DHCP_PXE_SERVER_CONF& pxe, bool on)
{
    pxe.stConf.iEnable = on ? 1 : 0;
    keepServedLeaseTime(pxe.stConf);
    return ORVANetSetDhcpPXEServerConfigFiles(&pxe, on ? 1 : 0) != 0;
}

void pruneOrdinarySubnets(const std::string& ifname, int first)
{
    removeUnusedConf(ifname.c_str(), first);
    removeUnusedInfo(ifname.c_str(), first);
}

void decideDnsServing()
{
    ORVADHCPDecideDisableDNS();
}

} // namespace orva
