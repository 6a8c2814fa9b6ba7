/*
 * Defines the state word tables, writes an input's xsi:type, reads InvalidInputType's State flag,
 * and builds IOList's two point lists.
 */
#include "status/points.h"

namespace VpSts {

const TwoWords kActivityState{"NotActive", 1, "Active", 0};
const TwoWords kDoorState{"Open", 2, "Closed", 1};
const TwoWords kPassFailState{"Fail", 0, "Pass", 1};
const TwoWords kOutputState{"Active", 0, "NotActive", 1, true};

void BaseInputType::WriteTypeName(xmlNodePtr node) const
{
    // Points built with a null name, such as a default BaseInputType, get no attribute.
    if (type_name_ != nullptr)
        vpxml::set_attribute(node, "xsi:type", type_name_);
}

bool InvalidInputType::ReadOnlyFlag::Read(const char* text, BaseInputType& point)
{
    // Any text but exactly "0" sets the flag, so "1" and "00" both set it; Read returns true in
    // every case.
    point.Set(std::strcmp(text, "0") != 0);
    return true;
}

// Both lists share the one unlimited flag but get separate index maxima.
IOList::IOList(bool unlimited, uint64_t max_input, uint64_t max_output)
    : InputList(std::make_unique<InputListType>(unlimited, max_input)),
      OutputList(std::make_unique<OutputListType>(unlimited, max_output))
{
}

} // namespace VpSts
