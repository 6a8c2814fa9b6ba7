#pragma once
// Calculated sunrise and sunset ("SolarInfo"); "nil" stands for a missing time.
#include "status/base_status.h"

#include <string>

namespace VpSts {

class CSolarInfo : public CBaseStatus
{
public:
    std::string CalculatedSunrise;
    std::string CalculatedSunset;

    int Parse(xmlNodePtr node) override;
    int Write(xmlNodePtr node) override;

    // Adds an empty child `name` and marks the first child of that name "xsi:nil".
    static void WriteNilChildNode(xmlNodePtr node, const char* name);
};

} // namespace VpSts
