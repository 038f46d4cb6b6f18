#include "kept_reservations.h"

#include "conf/dhcp_server_conf.h"
#include "lease_state.h"
#include "lease_text.h"
#include "olibc.h"

#include <mutex>
#include <string>

namespace orva {

namespace {

struct Last {
    std::mutex lock;
    KeptReservations kept;
};

Last& last()
{
    static Last l;
    return l;
}

} // namespace

KeptReservations keptReservations()
{
    std::string content;
    uint64_t key = 0;
    // A hash of 0 stands for no file; a content that hashes to it is read
    // every time.
    if (OLIBCFileExist(DHCPD_STATIC_FILE) == 1 && loadFile(DHCPD_STATIC_FILE, content))
        key = contentHash(content);
    Last& l = last();
    {
        const std::lock_guard<std::mutex> guard(l.lock);
        if (key != 0 && l.kept.key == key && l.kept.list)
            return l.kept;
    }
    KeptReservations read;
    read.list = std::make_shared<const std::vector<Reservation>>(storedReservations());
    read.key = key;
    // Kept only when the file did not change while it was read.
    std::string after;
    if (key != 0 && loadFile(DHCPD_STATIC_FILE, after) && contentHash(after) == key) {
        const std::lock_guard<std::mutex> guard(l.lock);
        l.kept = read;
    }
    return read;
}

} // namespace orva
