// Text conversions: any text converts or not without failing, and an
// integer that converts is written in decimal and reads back the same.
#include "round_trip.h"
#include "tulvar/convert.h"

#include <absl/strings/string_view.h>

#include <cstddef>
#include <cstdint>
#include <string>

namespace {

// Text that parses as T is written by std::to_string and must parse back to an equal value; text
// that does not parse is skipped.
template <typename T> void integer_round_trip(absl::string_view text)
{
    T value{};
    if (!tulvar::try_parse(text, &value))
        return;
    const std::string written = std::to_string(value);
    T back{};
    require_round_trip(tulvar::try_parse(written, &back) && back == value,
                       "an integer does not read back as written", std::string(text), written);
}

// Only converts, and the result is ignored: the input fails only if try_parse crashes or a
// sanitizer stops it.
template <typename T> void converts(absl::string_view text)
{
    T value{};
    tulvar::try_parse(text, &value);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const absl::string_view text(reinterpret_cast<const char*>(data), size);
    integer_round_trip<signed char>(text);
    integer_round_trip<unsigned char>(text);
    integer_round_trip<short>(text);
    integer_round_trip<unsigned short>(text);
    integer_round_trip<int>(text);
    integer_round_trip<unsigned int>(text);
    integer_round_trip<long>(text);
    integer_round_trip<unsigned long>(text);
    // std::to_string writes a bool as 0 or 1, so try_parse must read those digits back as the same
    // bool.
    integer_round_trip<bool>(text);
    // Floating-point and string results are only converted, never written back.
    converts<float>(text);
    converts<double>(text);
    converts<std::string>(text);
    return 0;
}
