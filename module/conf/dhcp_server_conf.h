// The settings record of one subnet and the fixed paths of the configuration
// directory.
#ifndef ORVA_CONF_DHCP_SERVER_CONF_H
#define ORVA_CONF_DHCP_SERVER_CONF_H

#define DHCPD_CONF_DIR "/etc/dhcpd"
#define DHCPD_FILE_PREFIX "/etc/dhcpd/dhcpd"
#define DHCPD_GLOBAL_INFO "/etc/dhcpd/dhcpd.info"
#define DHCPD_STATIC_FILE "/etc/dhcpd/dhcpdStatic.ori"
#define DHCPD_LEASE_FILE "/etc/dhcpd/dhcpd.conf.leases"
#define DHCPD_LEASE_LOG "/etc/dhcpd/dhcpd-leases.log"
#define DHCPD_LEASE_LOG_TMP "/etc/dhcpd/dhcpd-leases.log.tmp"
#define DHCPD_LEASE_LOG_LOCK "/etc/dhcpd/dhcpd-leases.log.lock"
#define ORVA_INFO_CONF "/etc/orvainfo.conf"
#define ORVA_NETWORK_SCRIPT "/etc/rc.network"
#define ORVA_RESTART_DHCP_ARG "nat-restart-dhcp"

#define DHCPD_PXE_TAG "pxe"
#define DHCPD_AP_IFNAME "lbr0"
#define DHCPD_AP_TAG "lbr0"

// Sizes of the text members, NUL included.
#define DHCP_ADDR_LEN 20
#define DHCP_IFNAME_LEN 16
#define DHCP_DOMAIN_LEN 4096
#define DHCP_TAG_LEN 20
#define DHCP_PATH_LEN 1024
#define DHCP_VALUE_LEN 1024
#define DHCP_BOOTLOADER_LEN 4096

typedef struct _tag_DHCP_SERVER_CONF {
    int iEnable;    // 1 when the subnet is switched on
    int iReserved;  // not used by the module
    int iLeaseTime; // seconds; -1 when the range names none
    char szStartIP[DHCP_ADDR_LEN];
    char szEndIP[DHCP_ADDR_LEN];
    char szIfName[DHCP_IFNAME_LEN];
    char szDomain[DHCP_DOMAIN_LEN];
    char szPDNS[DHCP_ADDR_LEN];
    char szSDNS[DHCP_ADDR_LEN];
    char szNetmask[DHCP_ADDR_LEN];
    char szGateway[DHCP_ADDR_LEN];
    char szReserved[4096]; // not used by the module
    char szTag[DHCP_TAG_LEN];
} DHCP_SERVER_CONF;

// The PXE subnet: the common record followed by the boot-loader path.
typedef struct _tag_DHCP_PXE_SERVER_CONF {
    DHCP_SERVER_CONF stConf;
    char szBootLoader[DHCP_BOOTLOADER_LEN];
} DHCP_PXE_SERVER_CONF;

#endif
