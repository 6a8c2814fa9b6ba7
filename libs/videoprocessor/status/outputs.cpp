/*
 * Builds the two-entry COutput kind table, one per output class.
 */
#include "status/outputs.h"

namespace VpSts {

const KindEntry<COutput> OutputTraits::kKinds[2] = {
    kind_entry<COutput, CVessix6Output>(),
    kind_entry<COutput, ImageControllerOutput>(),
};

} // namespace VpSts
