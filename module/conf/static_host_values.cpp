/*
 * Decides whether a text may stand as one value of a host line, looking at the text alone and
 * keeping no state. Hardware addresses and client identifiers share one scanner of colon-joined
 * hex pairs and differ only in the pair counts they allow. The host name test runs last in the
 * chain: it needs the lease-time and IPv4 tests to turn away names that would be read as something
 * else.
 */
#include "static_host_values.h"

#include "dnsmasq_values.h"
#include "olibc.h"

#include <arpa/inet.h>

namespace orva {

namespace {

// ASCII only, whatever the locale of the host process.
bool isDigit(unsigned char c)
{
    return c >= '0' && c <= '9';
}

bool isAlnum(unsigned char c)
{
    return isDigit(c) || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

bool isHexDigit(unsigned char c)
{
    return isDigit(c) || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}

bool isHexPairList(const std::string& text, size_t minPairs, size_t maxPairs)
{
    // "xx" followed by ":xx" any number of times: 3 characters per pair.
    if ((text.size() + 1) % 3 != 0)
        return false;
    // Adding one stands for the colon that the last pair lacks: "aa:bb" has 5 characters, so 6 / 3
    // = 2 pairs. Empty text gives 1, no multiple of 3, and is refused above.
    const size_t pairs = (text.size() + 1) / 3;
    if (pairs < minPairs || pairs > maxPairs)
        return false;
    for (size_t i = 0; i < text.size(); ++i) {
        const unsigned char c = static_cast<unsigned char>(text[i]);
        if (i % 3 == 2 ? c != ':' : !isHexDigit(c))
            return false;
    }
    return true;
}

// Digits with at most one unit letter after them: dnsmasq's lease-time form.
bool isLeaseTimeText(const std::string& text)
{
    size_t digits = text.size();
    // A lone "h" keeps its count of 1 and so fails the digit loop; "12h" leaves 2 digits to test.
    if (digits > 1 && std::string("wWdDhHmMsS").find(text.back()) != std::string::npos)
        --digits;
    for (size_t i = 0; i < digits; ++i)
        if (!isDigit(static_cast<unsigned char>(text[i])))
            return false;
    return digits > 0;
}

} // namespace

bool breaksHostLine(const std::string& text)
{
    // The length 5 is needed: without it the set would end at its NUL, and "," and "=" would go
    // unnoticed.
    return text.find_first_of(std::string("\r\n\0,=", 5)) != std::string::npos;
}

bool isMacAddressText(const std::string& text)
{
    return isHexPairList(text, 6, 6);
}

bool isMacTypoText(const std::string& text)
{
    return isHexPairList(text, 5, 5) || isHexPairList(text, 7, 7);
}

bool isHexClientIdText(const std::string& text)
{
    return isHexPairList(text, 2, std::string::npos);
}

bool isHostLineIPv4(const std::string& text)
{
    in_addr addr;
    // c_str() ends at the first NUL, so without the find a text with more bytes after a valid
    // address would pass.
    return text.find('\0') == std::string::npos && inet_pton(AF_INET, text.c_str(), &addr) == 1 &&
           BlOLIBIsIpAddr(text.c_str()) == 1;
}

bool isHostLineIPv6(const std::string& text)
{
    in6_addr addr;
    return text.find('\0') == std::string::npos && inet_pton(AF_INET6, text.c_str(), &addr) == 1 &&
           BlOLIBIsv6IpAddrValid(text.c_str()) == 1;
}

bool isHostLineHostname(const std::string& text)
{
    // dnsmasq refuses a name that starts with "-" or "_".
    if (!isDnsmasqDomain(text) || !isAlnum(static_cast<unsigned char>(text[0])))
        return false;
    return !isLeaseTimeText(text) && text != "infinite" && text != "ignore" && !isHostLineIPv4(text);
}

} // namespace orva
