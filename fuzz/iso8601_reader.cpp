// ISO 8601 duration text: a count that reads is written at every precision,
// each text reads back, and back comes the same count as far as the text
// carries it.
#include "round_trip.h"
#include "tulvar/duration.h"
#include "tulvar/iso8601.h"

#include <absl/strings/string_view.h>

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <string>

namespace {

// The seconds are written and read in single precision: below a minute they
// carry 24 bits, so a count comes back within a few of their 3.8 us steps.
constexpr std::int64_t kSinglePrecisionSlack = 16 * tulvar::NanosecondsPerMicrosecond;

std::int64_t distance(std::int64_t a, std::int64_t b)
{
    // Both have the same sign or are near zero, so the difference fits.
    return a > b ? a - b : b - a;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const absl::string_view text(reinterpret_cast<const char*>(data), size);
    std::chrono::nanoseconds count{};
    if (!tulvar::try_parse(text, &count))
        return 0;
    // The most negative count has no text by design.
    if (count.count() == std::numeric_limits<std::int64_t>::min())
        return 0;
    for (unsigned char precision = 0; precision <= 9; ++precision) {
        std::string written;
        require_round_trip(tulvar::to_string(count, precision, &written), "a count that reads has no text",
                           std::string(text));
        std::chrono::nanoseconds back{};
        require_round_trip(tulvar::try_parse(written, &back), "the written duration does not read",
                           std::string(text), written);
        std::int64_t step = tulvar::NanosecondsPerSecond;
        for (unsigned char i = 0; i < precision; ++i)
            step /= 10;
        require_round_trip(distance(count.count(), back.count()) <= step + kSinglePrecisionSlack,
                           "the written duration reads back as another count", std::string(text), written);
    }
    return 0;
}
