// Text codecs: fixed-decimal numbers of any magnitude are written whole and
// read back; narrowing, number forms and the rules of the flag texts.

#include "xml/tests/codec_helpers.h"
#include "xml/text_codecs.h"

#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <string>

using namespace vpxml::codecs;

using vp_test::read;
using vp_test::write;

namespace {

/// Writes `value` with `Codec`, checks the text has exactly `decimals`
/// decimals after the point and reads it back.
template <class Codec> double write_and_read(double value, int decimals, std::string& text)
{
    // The codec must have written a value for every case here, so a text of "(no element)" fails
    // the test.
    text = write(Codec(), value);
    EXPECT_NE(text, "(no element)");
    // Decimals are counted from the first '.' to the end of the text: "100.000000" is 10 bytes
    // with the point at index 3, giving 10 - 3 - 1 = 6.
    const std::size_t point = text.find('.');
    EXPECT_NE(point, std::string::npos) << text;
    if (point != std::string::npos) {
        EXPECT_EQ(text.size() - point - 1, static_cast<std::size_t>(decimals)) << text;
    }
    double back = 0.0;
    // The read must succeed, and the value read is returned even when an expectation above failed,
    // so the caller can still compare it.
    EXPECT_TRUE(Codec::Read(text.c_str(), back));
    return back;
}

// Fixed notation writes every integer digit, so even DBL_MAX reads back exactly, while values
// below the last decimal round to zero and keep their sign.
TEST(TextCodecs, FixedDecimalsHoldAnyDouble)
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
        EXPECT_EQ(write_and_read<vpxml::codecs::Fixed6>(c.value, 6, text), c.expected) << text;
        EXPECT_EQ(write_and_read<vpxml::codecs::Fixed2>(c.value, 2, text), c.expected) << text;
        EXPECT_EQ(write_and_read<vpxml::codecs::Fixed1>(c.value, 1, text), c.expected) << text;
        // EXPECT_EQ counts -0.0 as equal to 0.0, so only the sign bit shows that -1e-300 reads
        // back as negative zero.
        EXPECT_EQ(std::signbit(write_and_read<vpxml::codecs::Fixed1>(c.value, 1, text)),
                  std::signbit(c.expected));
    }
}

TEST(TextCodecs, FixedDecimalsRound)
{
    std::string text;
    EXPECT_EQ(write_and_read<vpxml::codecs::Fixed2>(1.234, 2, text), 1.23);
    EXPECT_EQ(text, "1.23");
    // 2.25 is exact in binary, so this is a true tie, and it rounds to the even digit: "2.2", not
    // "2.3".
    EXPECT_EQ(write_and_read<vpxml::codecs::Fixed1>(2.25, 1, text), 2.2);
    EXPECT_EQ(text, "2.2");
    EXPECT_EQ(write_and_read<vpxml::codecs::Fixed6>(100.0, 6, text), 100.0);
    EXPECT_EQ(text, "100.000000");
}

} // namespace

// Reading keeps only the low bits of the number: 70000 mod 65536 = 4464, 4294967296 mod 2^32 = 0,
// and 257 in a uint8_t is 1.
TEST(TextCodecs, NarrowingOnReading)
{
    EXPECT_EQ(read<uint16_t>(Decimal(), "70000"), 4464);
    EXPECT_EQ(read<uint16_t>(Decimal(), "-1"), 65535);
    EXPECT_EQ(read<uint32_t>(DecimalLow16(), "70000"), 4464u);
    EXPECT_EQ(read<uint32_t>(Decimal(), "4294967296"), 0u);
    // Reading stops at the first character that is not a digit, so "12abc" reads as 12.
    EXPECT_EQ(read<uint32_t>(Decimal(), "12abc"), 12u);
    EXPECT_EQ(read<uint8_t>(SignedDecimal(), "257"), 1);
    EXPECT_EQ(read<int32_t>(Decimal(), "4294967295"), -1);
    // Every unsigned 64-bit value the writer writes reads back whole.
    EXPECT_EQ(read<uint64_t>(Decimal64(), "18446744073709551615"), 18446744073709551615ull);
    // Doubles near 2^64 are 2048 apart, and 2^64 - 100000 is not a multiple of 2048, so this value
    // reads back whole only if it is never held in a double.
    EXPECT_EQ(read<uint64_t>(Decimal64(), "18446744073709451616"), 18446744073709451616ull);
    EXPECT_EQ(read<uint64_t>(Decimal64(), "-1"), 18446744073709551615ull);
    EXPECT_EQ(read<uint32_t>(Decimal(), nullptr, 7u), 7u); // empty element: kept
}

// Hex26 writes "0x26" followed by the value in hex, so 0 gives "0x260". Decimal writes -2 as its
// unsigned 32-bit value, 2^32 - 2.
TEST(TextCodecs, NumberForms)
{
    const float inf = std::numeric_limits<float>::infinity();
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const struct
    {
        std::string written;
        const char* expected;
    } cases[] = {
        {write(Fixed3OrZero(), inf), "0.000"},
        {write(Fixed3OrZero(), -inf), "-inf"},
        {write(Fixed3OrZero(), nan), "0.000"},
        {write(Fixed3OrZero(), 1.0005f), "1.000"},
        {write(Fixed1(), 99.96f), "100.0"},
        {write(Fixed6(), 0.5f), "0.500000"},
        {write(Fixed2(), -33.8651), "-33.87"},
        {write(LowerHex8(), 0xABCu), "0x00000abc"},
        {write(Hex<10>(), uint64_t{0x1234567890AB}), "0x1234567890AB"},
        {write(Hex<10>(), uint64_t{1}), "0x0000000001"},
        {write(Hex26(), 0u), "0x260"},
        {write(Hex26(), 0x1Fu), "0x261f"},
        {write(Decimal(), 4294967295u), "4294967295"},
        {write(Decimal64(), uint64_t{18446744073709551615ull}), "18446744073709551615"},
        {write(Decimal(), -2), "4294967294"},
        {write(SignedDecimal(), uint8_t{200}), "200"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(c.written, c.expected);
}

// The flags of the status document read an element without text as false.
using ExactTrueOrFalse = EmptyReads<ExactTrue, false>;
using TrueFalseOrFalse = EmptyReads<TrueFalse, false>;
using TruePrefixOrFalse = EmptyReads<TruePrefix, false>;

// ExactTrue accepts only "true", TrueFalse also accepts "1", and TruePrefix accepts any text that
// begins with "true" or "1". Every check is case-sensitive.
TEST(TextCodecs, BoolRules)
{
    const struct
    {
        const char* text;
        bool exact, true_or_one, loose;
    } cases[] = {
        {"true", true, true, true},    {"1", false, true, true},       {"10", false, false, true},
        {"truer", false, false, true}, {"TRUE", false, false, false},  {"yes", false, false, false},
        {"", false, false, false},     {nullptr, false, false, false},
    };
    for (const auto& c : cases) {
        // A null text is given a printable label, because streaming a null char pointer is not
        // allowed.
        const std::string label = c.text ? c.text : "(no text)";
        // The default of true is passed on purpose: an empty or null text still reads as false,
        // which shows that EmptyReads<..., false> replaces the caller's default.
        EXPECT_EQ(read<bool>(ExactTrueOrFalse(), c.text, true), c.exact) << label;
        EXPECT_EQ(read<bool>(TrueFalseOrFalse(), c.text, true), c.true_or_one) << label;
        EXPECT_EQ(read<bool>(TruePrefixOrFalse(), c.text, true), c.loose) << label;
    }
}
