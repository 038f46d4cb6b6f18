// The lease log /etc/dhcpd/dhcpd-leases.log: update from dnsmasq's lease
// file, expiry, and reading one record.
#ifndef ORVA_LEASE_LEASE_LOG_H
#define ORVA_LEASE_LEASE_LOG_H

#include "util/export.h"

#include <cstdint>
#include <ctime>
#include <string>

extern "C" {

ORVA_EXPORT int ORVADHCPUpdateLease(void);
ORVA_EXPORT int getExpireTime(char* szExpireTime, time_t expire, const char* szMac, const char* szIP);
ORVA_EXPORT int readClientList(char* client, char* address, char* hostName, char* expireText, char* ifName,
                               const char* line);
ORVA_EXPORT int ORVADHCPRemoveExpiredLease(void);

} // extern "C"

// The record in canonical form with the given expiry; "" for an empty or
// damaged record.
std::string rebuildLeaseRecord(const std::string& record, uint32_t expiry);

namespace orva {

struct ReservationIndex;

// ORVADHCPUpdateLease and ORVADHCPRemoveExpiredLease for a caller that holds
// the lease-log lock already (they take it themselves otherwise). The
// expiry pass checks its leases against reservations.
//
// A caller that goes on with the log passes it along, so that one call reads
// the file once: the update yields the log as it leaves it in *log, and the
// expiry pass, given a log, works on that text instead of reading the file
// and leaves the log as the pass leaves it there.
int updateLeaseLogHoldingLock(std::string* log = nullptr);
int removeExpiredLeasesHoldingLock(ReservationIndex& reservations, std::string* log = nullptr);

} // namespace orva

#endif
