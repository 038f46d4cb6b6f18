#include "static_hosts.h"

#include "dhcp_server_conf.h"
#include "olibc.h"
#include "util/file_io.h"
#include "util/log.h"

#include <cstdio>
#include <cstring>

static constexpr const char* kLogUnit = "orvadhcp";

namespace {

constexpr int kStaticLineLen = 1024;
// How much of each field a decoded host line keeps.
constexpr size_t kMacFieldChars = 19;
constexpr size_t kClientIdChars = 1023;
constexpr size_t kHostnameChars = 1023;
constexpr size_t kIPv6FieldChars = 45;
constexpr const char* kClientIdPrefix = "id:";

// At most maxChars bytes of src, NUL-terminated in dst.
void copyChars(char* dst, const char* src, size_t maxChars)
{
    // The bound applies to src; dst must have room for maxChars + 1 bytes, as the NUL comes on
    // top.
    const size_t n = strnlen(src, maxChars);
    memcpy(dst, src, n);
    dst[n] = '\0';
}

} // namespace

bool isStaticHostFormat(const char* format)
{
    return format != nullptr &&
           (strcmp(format, STATIC_HOST_FORMAT_V4) == 0 || strcmp(format, STATIC_HOST_FORMAT_V6) == 0);
}

std::string formatStaticHostLine(const char* format, const char* client, const char* address, const char* hostname,
                                 int leaseSeconds)
{
    // Only the two host-line forms ever reach printf as a format, never a
    // caller's text.
    const bool byClientId = format != nullptr && strcmp(format, STATIC_HOST_FORMAT_V6) == 0;
    const auto print = [&](char* buf, size_t size) {
        return byClientId ? snprintf(buf, size, STATIC_HOST_FORMAT_V6, client, hostname, address, leaseSeconds)
                          : snprintf(buf, size, STATIC_HOST_FORMAT_V4, client, hostname, address, leaseSeconds);
    };
    const int len = print(nullptr, 0);
    if (len < 0)
        return std::string();
    std::string line(static_cast<size_t>(len) + 1, '\0');
    print(&line[0], line.size());
    line.resize(static_cast<size_t>(len));
    return line;
}

int writeStaticConf(const char* client, const char* address, const char* hostname, const char* format)
{
    // The null checks must come before the formatting, which hands these pointers straight to
    // "%s".
    if (client == nullptr || address == nullptr || hostname == nullptr || !isStaticHostFormat(format)) {
        LOG_ERROR("Error Static Host Setting parameter!");
        return -1;
    }
    char line[kStaticLineLen] = {};
    // The line buffer cuts an overlong line at 1023 characters.
    orva::copyText(line, sizeof(line), formatStaticHostLine(format, client, address, hostname));
    return OLIBCFileAddLine(DHCPD_STATIC_FILE, 0, line, 512);
}

// No sizes are passed, so the caller's buffers must fit the largest copies: 1024 bytes each for
// client and hostname, 46 for address. Returns the item count (4 or more) on success; a smaller
// count comes back as it is, with the buffers untouched.
int readStaticConf(char* client, char* address, char* hostname, const char* line)
{
    OLIBC_SZLIST* fields = OLIBCSzListAlloc(512);
    if (fields == nullptr) {
        LOG_ERROR("Failed to alloc memory.");
        return -1;
    }
    const int count = line != nullptr ? OLIBCStrSep(line, "=,", &fields) : -1;
    if (count < 4 || client == nullptr || address == nullptr || hostname == nullptr) {
        OLIBCSzListFree(fields);
        return count < 4 ? count : -1;
    }

    // "dhcp-host=<client>,<hostname>,<address>,86400" splits into item 0 "dhcp-host", 1 the
    // client, 2 the host name, 3 the address and 4 the lease time.
    const char* clientField = OLIBCSzListGet(fields, 1);
    const char* addressField = OLIBCSzListGet(fields, 3);
    if (strncmp(clientField, kClientIdPrefix, strlen(kClientIdPrefix)) == 0) {
        copyChars(client, clientField + strlen(kClientIdPrefix), kClientIdChars);
        // The address stands in square brackets: drop the first and the last character.
        const size_t len = strlen(addressField);
        // "[fd00::5]" has 9 characters, of which 7 are copied from the second on. Below 2
        // characters the unsigned len - 2 would wrap to a huge count.
        if (len < 2)
            address[0] = '\0';
        else
            copyChars(address, addressField + 1, len - 2 < kIPv6FieldChars ? len - 2 : kIPv6FieldChars);
    } else {
        copyChars(client, clientField, kMacFieldChars);
        copyChars(address, addressField, kMacFieldChars);
    }
    copyChars(hostname, OLIBCSzListGet(fields, 2), kHostnameChars);

    OLIBCSzListFree(fields);
    return count;
}

int checkReservedList(const char* address, const char* client)
{
    if (OLIBCFileTouch(DHCPD_STATIC_FILE) < 0)
        return -1;
    if (address == nullptr || client == nullptr)
        return -1;

    char search[kStaticLineLen] = {};
    std::string needle;
    // The kind of address picks both the line form to search for and the shape of the needle; text
    // that is neither kind gives -1.
    if (BlOLIBIsIpAddr(address) == 1) {
        snprintf(search, sizeof(search), "dhcp-host=%s", client);
        needle = std::string(",") + address + ",";
    } else if (BlOLIBIsv6IpAddrValid(address) == 1) {
        snprintf(search, sizeof(search), "dhcp-host=id:%s", client);
        needle = std::string(",[") + address + "],";
    } else {
        return -1;
    }

    // Only the first line that holds the client is looked at.
    char line[kStaticLineLen] = {};
    const int found = OLIBCFileGetLine(DHCPD_STATIC_FILE, search, line, sizeof(line), kStaticLineLen);
    // No line for the client (0) and a failed read (negative) both go to the caller as they are.
    if (found <= 0)
        return found;
    return strstr(line, needle.c_str()) != nullptr ? 1 : 0;
}
