// The platform's interfaces as the module sees them: their names in list
// order, and which of them may serve network boot.
#ifndef ORVA_CONF_INTERFACES_H
#define ORVA_CONF_INTERFACES_H

#include <string>
#include <vector>

// True for the interface types that may serve network boot (platform type
// codes 0, 1 and 3).
bool isPXEIfType(const std::string& ifname);

namespace orva {

// The names of the platform's interfaces in list order (at most 32); empty
// when the platform reports none.
std::vector<std::string> platformInterfaceNames();

} // namespace orva

#endif
