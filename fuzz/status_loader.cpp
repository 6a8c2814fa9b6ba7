// Status document: text that loads is written, the written text loads into a
// fresh status, and that status writes the same text again.
#include "round_trip.h"
#include "status/status.h"
#include "xml_quiet.h"

#include <cstddef>
#include <cstdint>
#include <string>

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    silence_libxml2();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    VpSts::CStatus loaded;
    if (loaded.Load(reinterpret_cast<const char*>(data), static_cast<std::uint32_t>(size)) != 0)
        return 0;
    const std::string written = loaded.ToString();
    require_round_trip(!written.empty(), "a loaded status writes nothing");
    VpSts::CStatus reloaded;
    require_round_trip(reloaded.Load(written.data(), static_cast<std::uint32_t>(written.size())) == 0,
                       "the written status does not load", written);
    const std::string rewritten = reloaded.ToString();
    require_round_trip(rewritten == written, "the status reads back different", written, rewritten);
    return 0;
}
