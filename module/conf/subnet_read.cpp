// Reading a subnet's pair into a DHCP_SERVER_CONF.
#include "subnet_files.h"

#include "olibc.h"
#include "util/file_io.h"
#include "util/log.h"

#include <climits>
#include <cstdlib>
#include <cstring>

static constexpr const char* kLogUnit = "net_get_dhcp_server_conf";

namespace {

// Frees the string list on every way out.
struct ListGuard {
    // OLIBCStrTok is given the address of this member, so the pointer that it leaves here is the
    // one freed.
    OLIBC_SZLIST* list;
    ~ListGuard() { OLIBCSzListFree(list); }
};

// The lease item of a range line as a decimal number. A number outside the
// stored 32-bit range is held at its nearest end rather than wrapped.
int leaseSeconds(const char* item)
{
    // strtol gives 0 for an item that does not start with a number.
    const long value = strtol(item, nullptr, 10);
    if (value > INT_MAX)
        return INT_MAX;
    if (value < INT_MIN)
        return INT_MIN;
    return static_cast<int>(value);
}

// Fills the addresses, netmask and lease time from the "dhcp-range" value. Only a missing key or
// an empty split is a failure here; the addresses are copied as text without a check of their
// form.
bool readRange(const char* path, DHCP_SERVER_CONF* conf)
{
    ListGuard guard{OLIBCSzListAlloc(512)};
    if (guard.list == nullptr) {
        LOG_ERROR("Failed to alloc memory.");
        return false;
    }
    char value[DHCP_VALUE_LEN] = {};
    if (OLIBCFileGetKeyValue(path, "dhcp-range", value, sizeof(value), 0) < 1) {
        LOG_ERROR("Failed to get key %s", "dhcp-range");
        return false;
    }
    const int items = OLIBCStrTok(value, ",", &guard.list);
    if (items < 1)
        return false;
    // Item 0 is "set:<tag>"; a range without a lease item has no lease time.
    orva::copyText(conf->szStartIP, sizeof(conf->szStartIP), OLIBCSzListGet(guard.list, 1));
    orva::copyText(conf->szEndIP, sizeof(conf->szEndIP), OLIBCSzListGet(guard.list, 2));
    orva::copyText(conf->szNetmask, sizeof(conf->szNetmask), OLIBCSzListGet(guard.list, 3));
    conf->iLeaseTime = items > 4 ? leaseSeconds(OLIBCSzListGet(guard.list, 4)) : -1;
    return true;
}

// Several lines of a .conf share the key "dhcp-option", so the line is found by its option name
// and split whole. That puts the servers at items 2 and 3, behind the tag and the option name.
bool readDnsServers(const char* path, DHCP_SERVER_CONF* conf)
{
    ListGuard guard{OLIBCSzListAlloc(512)};
    if (guard.list == nullptr) {
        LOG_ERROR("Failed to alloc memory.");
        return false;
    }
    char line[DHCP_VALUE_LEN] = {};
    if (OLIBCFileGetLine(path, "option:dns-server", line, sizeof(line), sizeof(line)) < 1) {
        LOG_ERROR("Failed to get key %s", "dhcp-option");
        return false;
    }
    const int items = OLIBCStrTok(line, ",", &guard.list);
    if (items < 1)
        return false;
    // "dhcp-option=tag:<tag>,option:dns-server,<primary>[,<secondary>]"; any
    // other shape leaves both servers empty.
    if (items == 3 || items == 4)
        orva::copyText(conf->szPDNS, sizeof(conf->szPDNS), OLIBCSzListGet(guard.list, 2));
    if (items == 4)
        orva::copyText(conf->szSDNS, sizeof(conf->szSDNS), OLIBCSzListGet(guard.list, 3));
    return true;
}

bool readInterface(const char* path, DHCP_SERVER_CONF* conf)
{
    char value[DHCP_VALUE_LEN] = {};
    if (OLIBCFileGetKeyValue(path, "interface", value, sizeof(value), 0) < 1) {
        LOG_ERROR("Failed to get key %s in %s", "interface", path);
        return false;
    }
    orva::copyText(conf->szIfName, sizeof(conf->szIfName), value);
    return true;
}

// A missing .info, a missing key or a value other than exactly "yes" counts as off, not as an
// error.
bool isInfoEnabled(const char* ifname, const char* tag)
{
    const std::string info = orva::subnetInfoPath(ifname, tag);
    char value[DHCP_VALUE_LEN] = {};
    return OLIBCFileGetKeyValue(info.c_str(), "enable", value, sizeof(value), 0) >= 1 && strcmp(value, "yes") == 0;
}

} // namespace

int getDhcpOptionValue(const char* szConf, const char* szKey, char* szValue, size_t cbValue)
{
    if (szConf == nullptr || szKey == nullptr || szValue == nullptr)
        return 0;
    ListGuard guard{OLIBCSzListAlloc(512)};
    if (guard.list == nullptr) {
        LOG_ERROR("Failed to alloc memory.");
        return 0;
    }
    char line[DHCP_VALUE_LEN] = {};
    if (OLIBCFileGetLine(szConf, szKey, line, sizeof(line), sizeof(line)) < 1) {
        // A subnet without a domain has no domain-search line.
        if (strcmp(szKey, "option:domain-search") == 0)
            return 1;
        LOG_ERROR("Failed to get key %s", "dhcp-option");
        return 0;
    }
    const int items = OLIBCStrTok(line, ",", &guard.list);
    if (items < 1)
        return 0;
    orva::copyText(szValue, cbValue, OLIBCSzListGet(guard.list, items - 1));
    return 1;
}

// A missing .conf returns 0 before the record is touched. A failure further on also returns 0, but
// by then the record has been cleared and perhaps partly filled, so its content counts only after
// a 1.
int ORVADHCPGetDhcpServerConf(const char* tag, const char* ifname, DHCP_SERVER_CONF* conf)
{
    if (tag == nullptr || ifname == nullptr || conf == nullptr)
        return 0;
    const std::string path = orva::subnetConfPath(ifname, tag);
    if (OLIBCFileExist(path.c_str()) != 1)
        return 0;

    // The steps below rely on the zeroed record: iEnable is set only for "yes", and a missing
    // domain or secondary server is simply left empty.
    memset(conf, 0, sizeof(*conf));
    if (!readRange(path.c_str(), conf) || !readDnsServers(path.c_str(), conf))
        return 0;
    if (getDhcpOptionValue(path.c_str(), "option:router", conf->szGateway, sizeof(conf->szGateway)) == 0)
        return 0;
    if (!readInterface(path.c_str(), conf))
        return 0;
    if (isInfoEnabled(ifname, tag))
        conf->iEnable = 1;
    // At most 254 characters of the domain are read back.
    (void)getDhcpOptionValue(path.c_str(), "option:domain-search", conf->szDomain, 255);
    // The tag comes from the caller, not from the file, so that a record read here is written back
    // to the same pair.
    orva::copyText(conf->szTag, sizeof(conf->szTag), tag);
    return 1;
}
