// The DNS placeholder pair (dnsmasq's DNS off while "named" runs) and the
// static-host placeholder pair (reservations carried to dnsmasq).
#ifndef ORVA_CONF_PLACEHOLDERS_H
#define ORVA_CONF_PLACEHOLDERS_H

#include "util/export.h"

#include <string>

extern "C" {

ORVA_EXPORT int ORVADHCPDecideDisableDNS(void);
ORVA_EXPORT int ORVADHCPGenFakeStaticFile(void);

} // extern "C"

namespace orva {

class ConfChange;

// The DNS placeholder pair as ORVADHCPDecideDisableDNS leaves it, planned
// into a change: both files while "named" runs, neither otherwise. Every
// restart decides it (commitAndRestart).
void planDnsPlaceholder(ConfChange& change);

// True while the stored DNS placeholder switches dnsmasq's DNS side off.
bool dnsPlaceholderStored();

// The static-host placeholder pair carrying hostLines (the static-host
// file's new content), planned into a change.
void planStaticPlaceholder(ConfChange& change, const std::string& hostLines);

} // namespace orva

#endif
