#include "whole_numbers.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>

namespace {

constexpr float kInf = std::numeric_limits<float>::infinity();
constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();

// A client may put any float into the brightness levels; every one of them
// converts without leaving the range of the result.
TEST(WholeNumbersTest, FloatsBecomeWholeNumbersWithoutLeavingTheRange)
{
    struct Case
    {
        float value;
        int as_int;
        std::uint32_t as_field;
    };
    const Case cases[] = {
        {50.7f, 50, 50},
        {10.9f, 10, 10},
        {-3.9f, -3, 4294967293u},
        {-5.0f, -5, 4294967291u}, // what stored settings hold for -5
        {0.0f, 0, 0},
        {-0.5f, 0, 0},
        {kNaN, 0, 0},
        {-kNaN, 0, 0},
        {kInf, std::numeric_limits<int>::max(), 4294967295u},
        {-kInf, std::numeric_limits<int>::min(), 2147483648u},
        {1e30f, std::numeric_limits<int>::max(), 4294967295u},
        {-1e30f, std::numeric_limits<int>::min(), 2147483648u},
        {3e9f, std::numeric_limits<int>::max(), 3000000000u},
        {2147483648.0f, std::numeric_limits<int>::max(), 2147483648u},
        {-2147483648.0f, std::numeric_limits<int>::min(), 2147483648u},
        {4294967040.0f, std::numeric_limits<int>::max(), 4294967040u}, // the largest float below 2^32
        {4294967296.0f, std::numeric_limits<int>::max(), 4294967295u},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(c.as_int, truncate_to_int(c.value)) << c.value;
        EXPECT_EQ(c.as_field, truncate_to_unsigned_field(c.value)) << c.value;
    }
}

} // namespace
