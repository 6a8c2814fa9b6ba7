#pragma once
// Whole numbers from the floats of the configuration document. A client can
// set those floats to anything (NaN, infinities, 1e30, -5), so no conversion
// here may leave the range of its result type.

#include <cmath>
#include <cstdint>
#include <limits>

// The value truncated toward zero. NaN gives 0; values beyond the range of
// int give its nearest end.
inline int truncate_to_int(float value)
{
    if (std::isnan(value)) {
        return 0;
    }
    // 2^31 is the first float above the range; -2^31 is its lowest value.
    if (value >= 2147483648.0f) {
        return std::numeric_limits<int>::max();
    }
    if (value < -2147483648.0f) {
        return std::numeric_limits<int>::min();
    }
    return static_cast<int>(value);
}

// The value truncated toward zero and kept modulo 2^32, as a whole number
// lands in an unsigned 32-bit field: -5 gives 4294967291. NaN gives 0; values
// below the range of int or above that of the field give the nearest end
// (so anything below -2^31 gives 2147483648 and anything from 2^32 up gives
// 4294967295).
inline std::uint32_t truncate_to_unsigned_field(float value)
{
    if (std::isnan(value)) {
        return 0;
    }
    if (value >= 4294967296.0f) {
        return std::numeric_limits<std::uint32_t>::max();
    }
    if (value < -2147483648.0f) {
        value = -2147483648.0f;
    }
    return static_cast<std::uint32_t>(static_cast<std::int64_t>(value));
}
