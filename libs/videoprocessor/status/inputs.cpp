#include "status/inputs.h"

namespace VpSts {

const char* const kVideoInputNames[6] = {"Composite", "S-Video", "Component", "SDI", "VGA", "DVI"};

const KindEntry<CInput> InputTraits::kKinds[3] = {
    kind_entry<CInput, CPlayerInput>(),
    kind_entry<CInput, CAnalogInput>(),
    kind_entry<CInput, CDigitalInput>(),
};

} // namespace VpSts
