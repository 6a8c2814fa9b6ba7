// Text forms of the status values, codec by codec.
#include "status/compositors.h"
#include "status/inputs.h"
#include "status/outputs.h"
#include "status/sensors.h"
#include "status/status.h"

#include <gtest/gtest.h>

#include <limits>

using namespace VpSts;

namespace {

// Returns the codec's text, or "(no element)" when Write returns null, so a case can expect that
// no element is written.
template <class Codec, class T> std::string write(const Codec& codec, const T& value)
{
    ValueBuffer buffer;
    const char* text = codec.Write(value, buffer);
    return text != nullptr ? text : "(no element)";
}

// Goes through read_text, which treats null text as an element without text, and returns `start`
// as the codec left it, so a failed read shows the start value.
template <class T, class Codec> T read(const Codec& codec, const char* text, T start = T{})
{
    read_text(codec, text, start);
    return start;
}

} // namespace

TEST(ValueCodecs, EnumerationsOutsideTheirTables)
{
    const struct
    {
        std::string written;
        const char* expected;
    } cases[] = {
        {write(EnumCodec<WordTable<kDimmingModeWords, 0>>(), static_cast<DimmingModeType>(9)), "auto"},
        {write(EnumCodec<WordTable<kDimmingModeWords, 0>>(), static_cast<DimmingModeType>(-1)), "auto"},
        {write(EnumCodec<WordTable<kFanOverrideWords>>(), static_cast<FanOverrideType>(7)), "(no element)"},
        {write(EnumCodec<WordTable<kLockStateWords>>(), static_cast<LockStateType>(4)), "(no element)"},
        {write(EnumCodec<WordTable<kCompositorSourceWords, 0>>(), static_cast<CompositorSourceType>(12)),
         "Video"},
        {write(EnumCodec<WordTable<kVideoInputWords, 0>>(), static_cast<VideoInputType>(6)), "Composite"},
        {write(EnumCodec<WordTable<kVideoInputWords, 0>>(), VideoInputType::SVideo), "S-Video"},
        {write(EnumOrUnknown<WordTable<kProductFamilyWords, 0, 8>>(), static_cast<ProductFamilyType>(9)),
         "QX-3160"},
        {write(EnumOrUnknown<WordTable<kProductFamilyWords, 0, 8>>(), ProductFamilyType::QM4420), "QM-4420"},
    };
    // WriteOther 0 writes the table's first word for any value outside the table, so both 9 and -1
    // give "auto"; a table with kNoFallback writes no element.
    for (const auto& c : cases)
        EXPECT_EQ(c.written, c.expected);

    using Family = EnumOrUnknown<WordTable<kProductFamilyWords, 0, 8>>;
    EXPECT_EQ(read<ProductFamilyType>(Family(), "QX-3250"), ProductFamilyType::QX3250);
    // The match is case-sensitive: "qx-3250" names no word, so ReadOther 8 stores Unknown, as null
    // text does through ReadMissing.
    EXPECT_EQ(read<ProductFamilyType>(Family(), "qx-3250"), ProductFamilyType::Unknown);
    EXPECT_EQ(read<ProductFamilyType>(Family(), nullptr), ProductFamilyType::Unknown);
    using Mode = EnumCodec<WordTable<kDimmingModeWords, 0>>;
    // With ReadOther left at kNoFallback, the text "Manual" and null text both leave the start
    // value Gps.
    EXPECT_EQ(read<DimmingModeType>(Mode(), "Manual", DimmingModeType::Gps), DimmingModeType::Gps);
    EXPECT_EQ(read<DimmingModeType>(Mode(), nullptr, DimmingModeType::Gps), DimmingModeType::Gps);
}

TEST(ValueCodecs, NarrowingOnReading)
{
    // Narrowing: 70000 - 65536 = 4464, "-1" wraps to 65535, 4294967296 is 2^32 and wraps to 0, and
    // in eight bits 257 - 256 = 1.
    EXPECT_EQ(read<uint16_t>(U16(), "70000"), 4464);
    EXPECT_EQ(read<uint16_t>(U16(), "-1"), 65535);
    EXPECT_EQ(read<uint32_t>(U32Low16(), "70000"), 4464u);
    EXPECT_EQ(read<uint32_t>(U32(), "4294967296"), 0u);
    // Reading stops at the first character that is not a digit, so "12abc" gives 12.
    EXPECT_EQ(read<uint32_t>(U32(), "12abc"), 12u);
    EXPECT_EQ(read<uint8_t>(U8(), "257"), 1);
    // 4294967295 is 2^32 - 1, and its bits read into a signed 32-bit member as -1.
    EXPECT_EQ(read<int32_t>(I32AsUnsigned(), "4294967295"), -1);
    EXPECT_EQ(read<uint64_t>(U64(), "18446744073709551615"), 9223372036854775807ull); // strtol saturates
    EXPECT_EQ(read<uint32_t>(U32(), nullptr, 7u), 7u);                                // empty element: kept
}

TEST(ValueCodecs, NumberForms)
{
    const float inf = std::numeric_limits<float>::infinity();
    const float nan = std::numeric_limits<float>::quiet_NaN();
    // Only the exact texts "inf" and "nan" become "0.000", so -inf keeps "-inf". 1.0005f is stored
    // just under 1.0005 and rounds down to "1.000". The CAN width of ten digits is only a minimum,
    // and -2 written unsigned is 2^32 - 2.
    const struct
    {
        std::string written;
        const char* expected;
    } cases[] = {
        {write(FrequencyText(), inf), "0.000"},
        {write(FrequencyText(), -inf), "-inf"},
        {write(FrequencyText(), nan), "0.000"},
        {write(FrequencyText(), 1.0005f), "1.000"},
        {write(Real1(), 99.96f), "100.0"},
        {write(Real6(), 0.5f), "0.500000"},
        {write(Real2(), -33.8651), "-33.87"},
        {write(FlagsText(), 0xABCu), "0x00000abc"},
        {write(CanAddressText(), uint64_t{0x1234567890AB}), "0x1234567890AB"},
        {write(CanAddressText(), uint64_t{1}), "0x0000000001"},
        {write(HardwareIdText(), 0u), "0x260"},
        {write(HardwareIdText(), 0x1Fu), "0x261f"},
        {write(U32(), 4294967295u), "4294967295"},
        {write(U64(), uint64_t{18446744073709551615ull}), "18446744073709551615"},
        {write(I32AsUnsigned(), -2), "4294967294"},
        {write(U8(), uint8_t{200}), "200"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(c.written, c.expected);
}

TEST(ValueCodecs, BoolRules)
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
    // Each start value is true, so every expected false shows that Read or ReadMissing wrote
    // false. ExactTrue accepts only "true", TrueOrOneOrFalse "true" or "1", and LooseBool any text
    // that begins with "true" or '1', such as "10"; all three are case-sensitive.
    for (const auto& c : cases) {
        const std::string label = c.text ? c.text : "(no text)";
        EXPECT_EQ(read<bool>(ExactTrue(), c.text, true), c.exact) << label;
        EXPECT_EQ(read<bool>(TrueOrOneOrFalse(), c.text, true), c.true_or_one) << label;
        EXPECT_EQ(read<bool>(LooseBool(), c.text, true), c.loose) << label;
    }
}
