// Configuration document: text that loads is written, the written text loads
// into a fresh root, and that root writes the same text again.
#include "config/config_root.h"
#include "round_trip.h"
#include "xml_quiet.h"

#include <cstddef>
#include <cstdint>
#include <string>

namespace {

// No serial-number file: the computer-name rule must not depend on the machine.
constexpr const char* kNoSerialNumber = "/nonexistent/serial#";

// A document without a computer name keeps the placeholder default, which
// the computer-name rule replaces by `name` when the written text is read.
// That one change is expected.
std::string with_placeholder_name_replaced(std::string text, const std::string& name)
{
    const std::string placeholder = "<ComputerName>qxvDefault</ComputerName>";
    const auto at = text.find(placeholder);
    if (at != std::string::npos)
        text.replace(at, placeholder.size(), "<ComputerName>" + name + "</ComputerName>");
    return text;
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    silence_libxml2();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    VpCfg::CConfig loaded(kNoSerialNumber);
    if (loaded.Load(reinterpret_cast<const char*>(data), static_cast<unsigned>(size)) != 0)
        return 0;
    std::string written;
    require_round_trip(loaded.SerializeToString(written) == 1, "a loaded configuration writes nothing");
    VpCfg::CConfig reloaded(kNoSerialNumber);
    require_round_trip(reloaded.Load(written.data(), static_cast<unsigned>(written.size())) == 0,
                       "the written configuration does not load", written);
    std::string rewritten;
    reloaded.SerializeToString(rewritten);
    require_round_trip(rewritten == with_placeholder_name_replaced(written, reloaded.NameFromSerialNumber()),
                       "the configuration reads back different", written, rewritten);
    return 0;
}
