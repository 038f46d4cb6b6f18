// Matching a captured syslog message whole: "<unit>:<line> <text>".
#ifndef ORVA_TESTS_UNIT_LOG_H
#define ORVA_TESTS_UNIT_LOG_H

#include "module_test.h"

#include <cctype>
#include <string>

namespace orva_test {

// True when message is "<unit>:<decimal line> <text>", nothing more or less.
inline bool isUnitMessage(const std::string& message, const std::string& unit, const std::string& text)
{
    if (message.compare(0, unit.size(), unit) != 0 || message.size() <= unit.size() || message[unit.size()] != ':')
        return false;
    size_t pos = unit.size() + 1;
    const size_t digits = pos;
    while (pos < message.size() && isdigit(static_cast<unsigned char>(message[pos])))
        ++pos;
    return pos > digits && pos < message.size() && message[pos] == ' ' &&
           message.compare(pos + 1, std::string::npos, text) == 0;
}

// How many captured messages of that priority are exactly "<unit>:<line> <text>".
inline int countUnitMessages(int priority, const std::string& unit, const std::string& text)
{
    int hits = 0;
    for (const LogLine& l : capturedLog())
        if (l.priority == priority && isUnitMessage(l.message, unit, text))
            ++hits;
    return hits;
}

} // namespace orva_test

#endif
