/*
 * Holds the compositor source words, indexed by CompositorSourceType value in the same order as
 * the header's word table; value 7, for example, gives "TKRFRenderer".
 */
#include "status/compositors.h"

namespace VpSts {

const char* const kCompositorSourceNames[9] = {"Video",         "Orvane",       "Overlay",
                                               "Chroma",        "Alpha",        "InternalPlayer",
                                               "DefaultPlayer", "TKRFRenderer", "Blank"};

} // namespace VpSts
