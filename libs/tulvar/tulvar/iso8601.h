#pragma once

#include <absl/strings/string_view.h>

#include <chrono>
#include <string>

namespace tulvar {

// ISO 8601 duration text of a nanosecond count, such as PT1M30S or
// -PT0.250S. Only components above zero appear (Y, D, then after T: H, M,
// S); the smallest one carries up to `precision` decimals, 0 meaning a
// rounded whole number. Precisions above 9 are taken as 9. Seconds that
// round up to 60 stay seconds (PT60.000S), which reads back to the same span. The most
// negative count has no text: the returning forms give the empty string and
// the pointer forms return false and leave the string alone.
std::string to_string(std::chrono::nanoseconds count);
std::string to_string(std::chrono::nanoseconds count, unsigned char precision);
bool to_string(std::chrono::nanoseconds count, std::string* text);
bool to_string(std::chrono::nanoseconds count, unsigned char precision, std::string* text);

// Reads ISO 8601 duration text: an optional "-", "P", the date part (Y, M, D
// in this order) and the time part ("T" with H, M, S in this order), every
// number possibly signed or fractional, read in single precision. Weeks,
// lower-case letters and anything after the last component are refused.
// Returns false and leaves the count alone when the text does not read or
// its count does not fit in 64 bits.
bool try_parse(absl::string_view text, std::chrono::nanoseconds* count);

// The count of the text, or 0 when the text does not read.
std::chrono::nanoseconds parse_iso8601(absl::string_view text);

} // namespace tulvar
