/*
 * Type table of the input family: one maker per kind's type name.
 */
#include "status/inputs.h"

namespace VpSts {

const KindEntry<CInput> InputTraits::kKinds[3] = {
    kind_entry<CInput, CPlayerInput>(),
    kind_entry<CInput, CAnalogInput>(),
    kind_entry<CInput, CDigitalInput>(),
};

} // namespace VpSts
