/*
 * Prints host-order addresses from the top byte down: 0xC0A8010A becomes 192.168.1.10.
 */
#include "ipv4_range.h"

namespace orva {

std::string ipv4Text(uint32_t address)
{
    return std::to_string(address >> 24) + "." + std::to_string((address >> 16) & 0xff) + "." +
           std::to_string((address >> 8) & 0xff) + "." + std::to_string(address & 0xff);
}

} // namespace orva
