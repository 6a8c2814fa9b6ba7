// Text formats of values: fixed-decimal numbers of any magnitude are written
// whole and read back.

#include "config/value_codecs.h"

#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <cstring>
#include <string>

namespace {

/// Writes `value` with `Codec`, checks the text has exactly `decimals`
/// decimals after the point and reads it back.
template <class Codec> double write_and_read(double value, int decimals, std::string& text)
{
    // The codec writes into `buffer` and returns a pointer used while the buffer lives; null means
    // the write failed.
    VpCfg::ValueBuffer buffer;
    const char* written = Codec::Write(value, buffer);
    EXPECT_NE(written, nullptr);
    // On failure the text is empty, so the checks below fail instead of reading through a null
    // pointer.
    text = written ? written : "";
    const std::size_t point = text.find('.');
    EXPECT_NE(point, std::string::npos) << text;
    if (point != std::string::npos) {
        // For "1.23" the point is at index 1 and the size is 4, so 4 − 1 − 1 = 2 decimals.
        EXPECT_EQ(text.size() - point - 1, static_cast<std::size_t>(decimals)) << text;
    }
    double back = 0.0;
    EXPECT_TRUE(Codec::Read(text.c_str(), back));
    return back;
}

TEST(ValueCodecs, FixedDecimalsHoldAnyDouble)
{
    struct Case
    {
        const char* name;
        double value;
        double expected; // what reads back after rounding to the decimals
    } cases[] = {
        {"largest double", DBL_MAX, DBL_MAX},
        {"lowest double", -DBL_MAX, -DBL_MAX},
        {"1e125", 1e125, 1e125},
        {"1e200", 1e200, 1e200},
        {"-1e300", -1e300, -1e300},
        {"largest float", FLT_MAX, FLT_MAX},
        {"smallest normal", DBL_MIN, 0.0},
        {"tiny negative", -1e-300, -0.0},
        {"zero", 0.0, 0.0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::string text;
        // Huge values such as DBL_MAX are written with all their integer digits, so they read back
        // exactly.
        EXPECT_EQ(write_and_read<VpCfg::Float6Text>(c.value, 6, text), c.expected) << text;
        EXPECT_EQ(write_and_read<VpCfg::Float2Text>(c.value, 2, text), c.expected) << text;
        EXPECT_EQ(write_and_read<VpCfg::Float1Text>(c.value, 1, text), c.expected) << text;
        // EXPECT_EQ treats -0.0 and 0.0 as equal, so signbit checks that -1e-300, which rounds to
        // zero, keeps its minus in the text.
        EXPECT_EQ(std::signbit(write_and_read<VpCfg::Float1Text>(c.value, 1, text)),
                  std::signbit(c.expected));
    }
}

TEST(ValueCodecs, FixedDecimalsRound)
{
    std::string text;
    // The third decimal of 1.234 is dropped: the text is "1.23".
    EXPECT_EQ(write_and_read<VpCfg::Float2Text>(1.234, 2, text), 1.23);
    EXPECT_EQ(text, "1.23");
    // 2.25 is exact in binary, so this is a tie. The expected 2.2 is the even neighbour, not the
    // value rounded away from zero.
    EXPECT_EQ(write_and_read<VpCfg::Float1Text>(2.25, 1, text), 2.2);
    EXPECT_EQ(text, "2.2");
    EXPECT_EQ(write_and_read<VpCfg::Float6Text>(100.0, 6, text), 100.0);
    EXPECT_EQ(text, "100.000000");
}

} // namespace
