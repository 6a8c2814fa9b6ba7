/*
 * Looks up a display interface by type and 16-bit address; an address above 65535, such as 70000,
 * never matches.
 */
#include "status/display_interfaces.h"

namespace VpSts {

CDisplayInterface* CDisplayInterfaceList::FindAddress(uint32_t address, DisplayInterfaceType type) const
{
    return FindIf([&](const CDisplayInterface& item) {
        return item.Address && *item.Address == address && item.GetType() == type;
    });
}

} // namespace VpSts
