// Word tables of the status enumerations: values outside a table, unknown
// words and elements without text.
#include "status/compositors.h"
#include "status/inputs.h"
#include "status/outputs.h"
#include "status/sensors.h"
#include "status/status.h"
#include "xml/tests/codec_helpers.h"

#include <gtest/gtest.h>

using namespace VpSts;

using vp_test::read;
using vp_test::write;

// These cases go through vp_test's write and read. A value outside a table writes the table's
// first word when WriteOther is 0, and no element under kNoFallback.
TEST(WordTables, EnumerationsOutsideTheirTables)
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
    for (const auto& c : cases)
        EXPECT_EQ(c.written, c.expected);

    using Family = EnumOrUnknown<WordTable<kProductFamilyWords, 0, 8>>;
    EXPECT_EQ(read<ProductFamilyType>(Family(), "QX-3250"), ProductFamilyType::QX3250);
    // The match is case-sensitive: "qx-3250" names no word, so ReadOther 8 stores Unknown; null
    // text stores it too, through ReadMissing.
    EXPECT_EQ(read<ProductFamilyType>(Family(), "qx-3250"), ProductFamilyType::Unknown);
    EXPECT_EQ(read<ProductFamilyType>(Family(), nullptr), ProductFamilyType::Unknown);
    using Mode = EnumCodec<WordTable<kDimmingModeWords, 0>>;
    // Under kNoFallback, the text "Manual" and null text both leave the start value Gps in place.
    EXPECT_EQ(read<DimmingModeType>(Mode(), "Manual", DimmingModeType::Gps), DimmingModeType::Gps);
    EXPECT_EQ(read<DimmingModeType>(Mode(), nullptr, DimmingModeType::Gps), DimmingModeType::Gps);
}
