// The DNS placeholder pair (dnsmasq's DNS off while "named" runs) and the
// static-host placeholder pair (reservations carried to dnsmasq).
#ifndef ORVA_CONF_PLACEHOLDERS_H
#define ORVA_CONF_PLACEHOLDERS_H

#include "util/export.h"

extern "C" {

ORVA_EXPORT int ORVADHCPDecideDisableDNS(void);
ORVA_EXPORT int ORVADHCPGenFakeStaticFile(void);

} // extern "C"

#endif
