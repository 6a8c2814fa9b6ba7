/*
 * Tests tulvar's ISO 8601 duration text for nanosecond counts: to_string writes a count with a
 * chosen number of second decimals, three by default, and try_parse and parse_iso8601 read text
 * back. Writer cases pin exact text, including the largest and smallest 64-bit counts. The edge
 * cases also feed that text back into the reader. Reader cases pin accepted forms, their exact
 * counts and the refused forms. Reading goes through single precision, so counts read back can sit
 * a few nanoseconds off the decimal value.
 */
#include "tulvar/convert.h"
#include "tulvar/duration.h"
#include "tulvar/iso8601.h"
#include "tulvar/text.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <limits>
#include <string>

namespace {

using std::chrono::nanoseconds;
using tulvar::NanosecondsPerDay;
using tulvar::NanosecondsPerHour;
using tulvar::NanosecondsPerSecond;

// count is in nanoseconds; text is the expected output at the default precision.
struct WriterCase
{
    std::int64_t count;
    const char* text;
};

TEST(Iso8601Writer, WritesOnlyComponentsAboveZeroWithPrecisionThree)
{
    // Years are 365 days and months are never written, so 400 days is P1Y35D. Zero components are
    // left out, except that a count rounding to nothing gives PT0S. Seconds that round to a whole
    // number keep their decimals (999600000 is PT1.000S). A leftover of 1 ns still yields a 0S
    // component.
    const WriterCase cases[] = {
        {0, "PT0S"},
        {1, "PT0S"},
        {1000000, "PT0.001S"},
        {250000000, "PT0.250S"},
        {1000000000, "PT1S"},
        {1500000000, "PT1.500S"},
        {90 * NanosecondsPerSecond, "PT1M30S"},
        {NanosecondsPerHour + NanosecondsPerSecond, "PT1H1S"},
        {2 * NanosecondsPerHour, "PT2H"},
        {NanosecondsPerDay, "P1D"},
        {NanosecondsPerDay + 2 * NanosecondsPerHour, "P1DT2H"},
        {365 * NanosecondsPerDay, "P1Y"},
        {366 * NanosecondsPerDay, "P1Y1D"},
        {400 * NanosecondsPerDay + NanosecondsPerHour, "P1Y35DT1H"},
        {60 * NanosecondsPerSecond + 1, "PT1M0S"},
        {999600000, "PT1.000S"},
        {-1500000000, "-PT1.500S"},
        // Seconds that round up to a whole minute are not carried over.
        {59999999999, "PT60.000S"},
        {3599999999999, "PT59M60.000S"},
        {-60 * NanosecondsPerSecond, "-PT1M"},
        // The serial time-out as it goes into a port URI.
        {1000 * tulvar::NanosecondsPerMillisecond, "PT1S"},
        {9 * tulvar::NanosecondsPerMillisecond, "PT0.009S"},
    };
    // Both forms are checked: the one returning the text and the one writing through a pointer and
    // reporting success.
    for (const auto& c : cases) {
        EXPECT_EQ(tulvar::to_string(nanoseconds(c.count)), c.text) << c.count;
        std::string text;
        EXPECT_TRUE(tulvar::to_string(nanoseconds(c.count), &text));
        EXPECT_EQ(text, c.text) << c.count;
    }
}

TEST(Iso8601Writer, PrecisionZeroRoundsAndOtherPrecisionsShowThatManyDecimals)
{
    // A bare 0 is also a null pointer constant and could match the overload taking a std::string*,
    // so the cast makes it a precision. At precision zero, 1.5 s rounds up to 2 s.
    EXPECT_EQ(tulvar::to_string(nanoseconds(1500000000), static_cast<unsigned char>(0)), "PT2S");
    EXPECT_EQ(tulvar::to_string(nanoseconds(1500000000), 1), "PT1.5S");
    EXPECT_EQ(tulvar::to_string(nanoseconds(1250000000), 6), "PT1.250000S");
    // Beyond nanoseconds there is nothing to show; large precisions stay sane.
    EXPECT_EQ(tulvar::to_string(nanoseconds(1500000000), 200), "PT1.500000000S");
}

TEST(Iso8601Writer, MostNegativeCountHasNoText)
{
    // The smallest 64-bit count has no positive counterpart. For it the pointer form returns false
    // and leaves the string as it was, and the returning form yields empty text.
    const nanoseconds most_negative(std::numeric_limits<std::int64_t>::min());
    std::string text = "kept";
    EXPECT_FALSE(tulvar::to_string(most_negative, &text));
    EXPECT_EQ(text, "kept");
    EXPECT_EQ(tulvar::to_string(most_negative), "");
}

struct EdgeCase
{
    std::int64_t count;
    unsigned char precision;
    const char* text;
};

TEST(Iso8601Writer, CountsAtTheLimitsAreWrittenAsTextTheReaderTakes)
{
    // Rounded to nearest, the largest counts would be written past the
    // 64-bit limit ("P292Y171DT23H47M16.855S"); there the last component is
    // cut toward zero instead.
    constexpr std::int64_t max = std::numeric_limits<std::int64_t>::max();
    // The largest count is 292 years of 365 days, 171 days, 23:47:16.854775807. Rounded to three
    // decimals that would be .855, which the reader refuses, hence truncation there.
    constexpr std::int64_t min = std::numeric_limits<std::int64_t>::min();
    // max - 500000000 has fraction .354775807 and still rounds up to .355. max minus 60 s plus 1
    // ns is 23:46:16.854775808, which rounds to 17 s at precision zero.
    const EdgeCase cases[] = {
        {max, 3, "P292Y171DT23H47M16.854S"},
        {max, 0, "P292Y171DT23H47M16S"},
        {max, 1, "P292Y171DT23H47M16.8S"},
        {max, 9, "P292Y171DT23H47M16.854774475S"},
        {max - 1, 3, "P292Y171DT23H47M16.854S"},
        {max - 999999, 3, "P292Y171DT23H47M16.854S"},
        {min + 1, 3, "-P292Y171DT23H47M16.854S"},
        {min + 1, 9, "-P292Y171DT23H47M16.854774475S"},
        {min + 1000000, 3, "-P292Y171DT23H47M16.854S"},
        // Away from the edge the last component is still rounded to nearest.
        {max - 500000000, 3, "P292Y171DT23H47M16.355S"},
        {max - 60 * NanosecondsPerSecond + 1, 0, "P292Y171DT23H46M17S"},
    };
    // Every written text must be accepted by try_parse; only the precision-3 cases also require
    // the value read back to lie within one millisecond.
    for (const auto& c : cases) {
        const std::string text = tulvar::to_string(nanoseconds(c.count), c.precision);
        EXPECT_EQ(text, c.text) << c.count << " at precision " << int(c.precision);
        nanoseconds back{};
        ASSERT_TRUE(tulvar::try_parse(text, &back)) << text;
        if (c.precision == 3) {
            EXPECT_LT(std::abs(c.count - back.count()), tulvar::NanosecondsPerMillisecond) << text;
        }
    }
    // Duration's own to_string and from must carry the largest count through with its whole
    // milliseconds unchanged.
    const tulvar::Duration largest{nanoseconds(max)};
    const tulvar::Duration fallback{nanoseconds(0)};
    EXPECT_EQ(tulvar::Duration::from(largest.to_string(), fallback).to_milliseconds(),
              largest.to_milliseconds());
}

struct ReaderCase
{
    const char* text;
    bool accepted;
    // Expected only when accepted is true.
    std::int64_t count;
};

TEST(Iso8601Reader, ReadsInSinglePrecisionAndRefusesMalformedText)
{
    // Leading spaces are skipped, and a space may follow the sign or sit before T after days.
    // Trailing text, lower-case letters and a missing unit are refused. A sign before P and one
    // before a number each negate, so -PT-5S is +5 s. A repeated or out-of-order unit is ignored,
    // as are the second H in PT1H1H, the H in PT1M2H and the W in P1Y2W. P1W alone is refused.
    // Numbers may carry an exponent: PT1E1S is 10 s.
    const ReaderCase cases[] = {
        {"PT1S", true, 1000000000},
        {"PT1.5S", true, 1500000000},
        {"PT0.250S", true, 250000000},
        {"PT0.100S", true, 100000001},
        {"PT0.009S", true, 8999999},
        {"PT2.300S", true, 2299999952},
        {"-PT1M", true, -60000000000},
        {"P1M", true, 2628000025673728},
        {"P1Y", true, 31536000000000000},
        {"P1Y2M3DT4H5M6S", true, 37065906051347456},
        {"P1Y1D", true, 31536000000000000 + NanosecondsPerDay},
        {"P2M1DT1S", true, 2 * 2628000025673728 + NanosecondsPerDay + NanosecondsPerSecond},
        {"P1D T1H", true, NanosecondsPerDay + NanosecondsPerHour},
        {"  PT1S", true, 1000000000},
        {"- PT1S", true, -1000000000},
        {"P1Y2W", true, 31536000000000000},
        {"PT1H1H", true, NanosecondsPerHour},
        {"PT1M2H", true, 60000000000},
        {"PT-5S", true, -5000000000},
        {"P-1D", true, -NanosecondsPerDay},
        {"-PT-5S", true, 5000000000},
        {"PT1E1S", true, 10000000000},
        {"P1Y T1H", false, 0},
        {"", false, 0},
        {"P", false, 0},
        {"PT", false, 0},
        {"P1D2H", false, 0},
        {"PT1H5", false, 0},
        {"P1W", false, 0},
        {"pt1s", false, 0},
        {"PT1s", false, 0},
        {"PT1S ", false, 0},
        {"P1Y ", false, 0},
        {"PT1SX", false, 0},
        {"1S", false, 0},
        {"infinity", false, 0},
        {"negative infinity", false, 0},
        // Counts beyond 64 bits are refused rather than wrapped.
        {"P300Y", false, 0},
        {"P200YT99999999H", false, 0},
        {"PT1e30S", false, 0},
        {"P292Y171DT23H47M16.855S", false, 0},
    };
    for (const auto& c : cases) {
        // Starting at -42 shows that a refused text leaves the output untouched, while
        // parse_iso8601 gives 0 instead.
        nanoseconds count(-42);
        EXPECT_EQ(tulvar::try_parse(c.text, &count), c.accepted) << '"' << c.text << '"';
        EXPECT_EQ(count.count(), c.accepted ? c.count : -42) << '"' << c.text << '"';
        EXPECT_EQ(tulvar::parse_iso8601(c.text).count(), c.accepted ? c.count : 0) << '"' << c.text << '"';
    }
}

TEST(Iso8601Reader, ReadsBackWhatTheWriterWroteForWholeMilliseconds)
{
    // A time-out written into a port URI comes back as the same number of
    // whole milliseconds, or one below where single precision loses a bit.
    for (std::int64_t ms : {1, 9, 10, 100, 250, 999, 1000, 1500, 15000, 60000, 3600000}) {
        nanoseconds count{};
        const std::string text = tulvar::to_string(nanoseconds(ms * tulvar::NanosecondsPerMillisecond));
        ASSERT_TRUE(tulvar::try_parse(text, &count)) << text;
        // PT0.009S reads as 8999999 ns, just under 9 ms, which is why ms - 1 is also allowed.
        const std::int64_t back = tulvar::Duration(count).to_milliseconds();
        EXPECT_TRUE(back == ms || back == ms - 1) << text << " read back as " << back << " ms";
    }
}

TEST(Iso8601Reader, OverloadsSitBesideTheGenericConversions)
{
    // With the generic templates in view, a nanosecond count still takes the
    // ISO 8601 text and other types keep theirs.
    nanoseconds count{};
    EXPECT_TRUE(tulvar::try_parse("PT1S", &count));
    EXPECT_EQ(count.count(), 1000000000);
    // An int and the literal 15 take the generic conversions, not the duration overloads.
    int number = 0;
    EXPECT_TRUE(tulvar::try_parse("5", &number));
    EXPECT_EQ(number, 5);
    EXPECT_EQ(tulvar::to_string(nanoseconds(1500000000)), "PT1.500S");
    EXPECT_EQ(tulvar::to_string(15), "15");
}

} // namespace
