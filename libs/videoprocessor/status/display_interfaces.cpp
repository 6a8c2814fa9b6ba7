#include "status/display_interfaces.h"

namespace VpSts {

const KindEntry<CDisplayInterface> DisplayInterfaceTraits::kKinds[3] = {
    kind_entry<CDisplayInterface, CVessixRouterDisplayInterface>(),
    kind_entry<CDisplayInterface, CKeldarControlBoardDisplayInterface>(),
    kind_entry<CDisplayInterface, ClusterControllerDisplayInterface>(),
};

CDisplayInterface* CDisplayInterfaceList::FindAddress(uint32_t address, DisplayInterfaceType type) const
{
    return FindIf([&](const CDisplayInterface& item) {
        return item.Address && *item.Address == address && item.GetType() == type;
    });
}

} // namespace VpSts
