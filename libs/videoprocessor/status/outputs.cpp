#include "status/outputs.h"

namespace VpSts {

const char* const kDimmingModeNames[7] = {"auto", "manual", "schedule", "gps", "vmax", "remote", "override"};
const char* const kFanOverrideNames[5] = {"none", "player", "thermal", "sensor", "brightness"};

const KindEntry<COutput> OutputTraits::kKinds[2] = {
    kind_entry<COutput, CVessix6Output>(),
    kind_entry<COutput, ImageControllerOutput>(),
};

} // namespace VpSts
