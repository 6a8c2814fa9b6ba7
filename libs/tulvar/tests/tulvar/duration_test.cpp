/*
 * Tests tulvar::Duration, a signed count read back in nanoseconds plus one of four states: finite,
 * positive infinity, negative infinity, or not initialised, which is the default. The cases cover
 * unit accessors that truncate toward zero, building from four signed components, and comparisons
 * across the states. They also cover arithmetic on the count that keeps the left operand's state,
 * abs and clamp, and ISO 8601 duration text such as "PT1M30S", both written and read.
 */
#include "tulvar/duration.h"

#include <gtest/gtest.h>

#include <sstream>
#include <stdexcept>
#include <string>

namespace {

using tulvar::Duration;
using tulvar::Milliseconds;
using tulvar::Seconds;
using tulvar::TimeConcept;

// One shared value for each non-finite state. kUnset is default-constructed.
const Duration kNegInf(TimeConcept::NegativeInfinity);
const Duration kPosInf(TimeConcept::PositiveInfinity);
const Duration kUnset;

TEST(Duration, DefaultIsNotInitialisedAndCountsZero)
{
    EXPECT_TRUE(kUnset.is_not_initialized());
    EXPECT_TRUE(kUnset.is_concept());
    EXPECT_FALSE(kUnset.is_finite());
    EXPECT_FALSE(kUnset.is_infinite());
    // An unset duration reports a zero count and writes "PT0S", yet it is neither finite nor
    // infinite.
    EXPECT_EQ(kUnset.to_milliseconds(), 0);
    EXPECT_EQ(kUnset.to_string(), "PT0S");
}

TEST(Duration, AccessorsTruncateTowardZero)
{
    // The to_* accessors give totals, while seconds() and nanoseconds() give the part within the
    // next larger unit. For 1500 ms that is 1 s and 500000000 ns.
    const Duration d = Milliseconds(1500);
    EXPECT_EQ(d.to_seconds(), 1);
    EXPECT_EQ(d.seconds(), 1);
    EXPECT_EQ(d.nanoseconds(), 500000000);
    EXPECT_FALSE(d.is_whole_number());
    EXPECT_TRUE(Seconds(2).is_whole_number());
    EXPECT_FALSE(Duration(TimeConcept::PositiveInfinity).is_whole_number());

    // -90 s splits as -1 minute and -30 seconds: each part keeps the sign and truncates toward
    // zero, not -2 minutes plus 30 s.
    const Duration back = Seconds(-90);
    EXPECT_EQ(back.minutes(), -1);
    EXPECT_EQ(back.seconds(), -30);
    EXPECT_TRUE(back.is_negative());
    EXPECT_EQ(tulvar::Hours(49).hours(), 49);
    EXPECT_EQ(tulvar::Days(2).to_hours(), 48);
    EXPECT_EQ(tulvar::Minutes(3).to_seconds(), 180);
    // 2500 µs is 2.5 ms, truncated to 2; 2500 ns likewise gives 2 µs.
    EXPECT_EQ(tulvar::Microseconds(2500).to_milliseconds(), 2);
    EXPECT_EQ(tulvar::Nanoseconds(2500).to_microseconds(), 2);
    EXPECT_EQ(Duration(std::chrono::hours(1)).to_minutes(), 60);
    EXPECT_EQ(Duration(std::chrono::milliseconds(-3)).to_nanoseconds(), -3000000);
}

struct ComponentCase
{
    int h;
    int m;
    std::int64_t s;
    std::int64_t n;
    bool throws;
    std::int64_t count;
};

TEST(Duration, FourComponentsTakeTheSignOfTheFirstNonZeroOne)
{
    // The first non-zero component sets the sign. For {0, -1, 1, 1}, 61 s and 1 ns are taken as
    // negative, giving -61000000001 ns. A later non-zero component of the opposite sign, as in {1,
    // -30, 0, 0}, throws.
    const ComponentCase cases[] = {
        {1, 30, 0, 0, false, 5400000000000},
        {-1, 30, 0, 0, false, -5400000000000},
        {0, 0, -2, 500, false, -2000000500},
        {0, -1, 1, 1, false, -61000000001},
        {0, 0, 0, -7, false, -7},
        {0, 0, 0, 0, false, 0},
        {1, -30, 0, 0, true, 0},
        {0, 1, -1, 0, true, 0},
        {0, 0, 2, -500, true, 0},
        {-1, 0, 0, -1, true, 0},
    };
    for (const auto& c : cases) {
        if (c.throws) {
            try {
                // The failing rows call from, and the valid rows use the constructor.
                Duration::from(c.h, c.m, c.s, c.n);
                ADD_FAILURE() << c.h << ' ' << c.m << ' ' << c.s << ' ' << c.n << " did not throw";
            } catch (const std::runtime_error& e) {
                EXPECT_STREQ(e.what(), "invalid parameter, signs are not consistent");
            }
        } else {
            const Duration d(c.h, c.m, c.s, c.n);
            EXPECT_TRUE(d.is_finite());
            EXPECT_EQ(d.to_nanoseconds(), c.count) << c.h << ' ' << c.m << ' ' << c.s << ' ' << c.n;
        }
    }
}

TEST(Duration, OrderingAcrossTheFourStates)
{
    struct Case
    {
        const char* name;
        Duration a;
        Duration b;
        bool eq;
        bool lt;
        bool gt;
    };
    // An unset duration sits above -inf and below +inf, and against finite values acts as zero:
    // below 1 s and above -1 s. Against 0 s it is neither equal, less nor greater.
    const Case cases[] = {
        {"-inf vs -inf", kNegInf, kNegInf, true, false, false},
        {"-inf vs finite", kNegInf, Seconds(-1000), false, true, false},
        {"-inf vs +inf", kNegInf, kPosInf, false, true, false},
        {"-inf vs unset", kNegInf, kUnset, false, true, false},
        {"+inf vs +inf", kPosInf, kPosInf, true, false, false},
        {"+inf vs finite", kPosInf, Seconds(1000), false, false, true},
        {"+inf vs unset", kPosInf, kUnset, false, false, true},
        {"finite vs finite", Seconds(1), Milliseconds(1000), true, false, false},
        {"finite below finite", Seconds(1), Seconds(2), false, true, false},
        {"unset vs unset", kUnset, kUnset, true, false, false},
        {"unset vs 1 s", kUnset, Seconds(1), false, true, false},
        {"unset vs -1 s", kUnset, Seconds(-1), false, false, true},
        {"unset vs 0 s", kUnset, Seconds(0), false, false, false},
        // Infinities with a count left by arithmetic are still equal.
        {"+inf+1s vs +inf", kPosInf + Seconds(1), kPosInf, true, false, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(c.a == c.b, c.eq);
        EXPECT_EQ(c.a != c.b, !c.eq);
        EXPECT_EQ(c.a < c.b, c.lt);
        EXPECT_EQ(c.a > c.b, c.gt);
        EXPECT_EQ(c.a <= c.b, c.lt || c.eq);
        EXPECT_EQ(c.a >= c.b, c.gt || c.eq);
        // The reverse pair mirrors the result.
        EXPECT_EQ(c.b < c.a, c.gt);
        EXPECT_EQ(c.b > c.a, c.lt);
        EXPECT_EQ(c.b == c.a, c.eq);
    }
}

TEST(Duration, ArithmeticWorksOnTheCountAndKeepsTheLeftState)
{
    struct Case
    {
        const char* name;
        Duration result;
        bool finite;
        bool pos_inf;
        bool unset;
        std::int64_t count;
    };
    // The right operand adds only its count, and an infinity's count is zero here. So 1 s + inf
    // stays a finite 1 s, while inf + 1 s stays +inf with a count of 1 s. Negation flips the
    // count, not the state. Division truncates toward zero (-7 ns / 2 = -3), and % takes the
    // dividend's sign (-7 s % 2 s = -1 s).
    const Case cases[] = {
        {"+inf + 1 s", kPosInf + Seconds(1), false, true, false, 1000000000},
        {"1 s + +inf", Seconds(1) + kPosInf, true, false, false, 1000000000},
        {"-(+inf)", -kPosInf, false, true, false, 0},
        {"unset - 2 s", kUnset - Seconds(2), false, false, true, -2000000000},
        {"-inf * 3", kNegInf * 3, false, false, false, 0},
        {"7 s / 2", Seconds(7) / 2, true, false, false, 3500000000},
        {"-7 ns / 2", tulvar::Nanoseconds(-7) / 2, true, false, false, -3},
        {"-7 s % 2 s", Seconds(-7) % Seconds(2), true, false, false, -1000000000},
        {"5 s - 7 s", Seconds(5) - Seconds(7), true, false, false, -2000000000},
        {"-(3 ms)", -Milliseconds(3), true, false, false, -3000000},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(c.result.is_finite(), c.finite);
        EXPECT_EQ(c.result.is_positive_infinity(), c.pos_inf);
        EXPECT_EQ(c.result.is_not_initialized(), c.unset);
        EXPECT_EQ(c.result.to_nanoseconds(), c.count);
    }

    // Dividing two durations gives a plain truncated ratio: 7/2 = 3 and -7/2 = -3.
    EXPECT_EQ(Seconds(7) / Seconds(2), 3);
    EXPECT_EQ(Seconds(-7) / Seconds(2), -3);

    // Trace: 10 + 5 = 15, 15 - 3 = 12, 12 * 2 = 24, 24 / 4 = 6 s; then 6 % 4 = 2 s.
    Duration d = Seconds(10);
    d += Seconds(5);
    d -= Seconds(3);
    d *= 2;
    d /= 4;
    EXPECT_EQ(d, Seconds(6));
    d %= Seconds(4);
    EXPECT_EQ(d, Seconds(2));
}

TEST(Duration, AbsAndClamp)
{
    // Any non-finite state, including unset, has +inf as its absolute value.
    EXPECT_EQ(tulvar::duration_abs(Seconds(-3)), Seconds(3));
    EXPECT_EQ(tulvar::duration_abs(Seconds(3)), Seconds(3));
    EXPECT_TRUE(tulvar::duration_abs(kNegInf).is_positive_infinity());
    EXPECT_TRUE(tulvar::duration_abs(kUnset).is_positive_infinity());

    const Duration low = Seconds(1);
    const Duration high = Seconds(5);
    // An unset value clamps to the low bound. With a low bound of -1 s it comes back equal to
    // Seconds(0). Since unset never equals 0 s, that result is a finite zero.
    EXPECT_EQ(tulvar::duration_clamp(kUnset, low, high), Seconds(1));
    EXPECT_EQ(tulvar::duration_clamp(kPosInf, low, high), Seconds(5));
    EXPECT_EQ(tulvar::duration_clamp(kNegInf, low, high), Seconds(1));
    EXPECT_EQ(tulvar::duration_clamp(Seconds(3), low, high), Seconds(3));
    EXPECT_EQ(tulvar::duration_clamp(kUnset, Seconds(-1), high), Seconds(0));
    // Bounds are not checked against each other.
    EXPECT_EQ(tulvar::duration_clamp(Seconds(0), high, low), Seconds(5));
    EXPECT_EQ(tulvar::duration_clamp(Seconds(3), high, low), Seconds(5));
    EXPECT_EQ(tulvar::duration_clamp(Seconds(6), high, low), Seconds(1));
}

TEST(Duration, FromTextNumbersAndChrono)
{
    const Duration fallback = Milliseconds(42);
    // The fallback is returned only when the text is not read. Here "PT1.5S" is read, so kPosInf
    // is ignored.
    const Duration read = Duration::from("PT1.5S", kPosInf);
    EXPECT_TRUE(read.is_finite());
    EXPECT_EQ(read.to_nanoseconds(), 1500000000);

    EXPECT_EQ(Duration::from("", fallback), fallback);
    EXPECT_EQ(Duration::from("1000", fallback), fallback);
    // The result is the fallback, so the text written for +inf is not read back by from.
    EXPECT_TRUE(Duration::from("infinity", kNegInf).is_negative_infinity());
    const Duration unset = Duration::from("garbage", kUnset);
    EXPECT_TRUE(unset.is_not_initialized());
    EXPECT_EQ(unset.to_milliseconds(), 0);

    // The fraction is truncated: 1.9999999999 s gives 1999999999 ns, not 2000000000.
    EXPECT_EQ(Duration::from(1.9999999999).to_nanoseconds(), 1999999999);
    EXPECT_EQ(Duration::from(-0.5).to_nanoseconds(), -500000000);
    EXPECT_EQ(Duration::from(std::chrono::nanoseconds(12)).to_nanoseconds(), 12);
}

TEST(Duration, TextOfEachState)
{
    EXPECT_EQ(kPosInf.to_string(), "infinity");
    EXPECT_EQ(kNegInf.to_string(), "negative infinity");
    // Three fraction digits are written by default. The argument sets how many: 1 gives "PT1.5S"
    // and 0 gives "PT1S".
    EXPECT_EQ(Milliseconds(1500).to_string(), "PT1.500S");
    EXPECT_EQ(Milliseconds(1500).to_string(1), "PT1.5S");
    EXPECT_EQ(Milliseconds(1000).to_string(0), "PT1S");

    std::ostringstream out;
    // 90 s is written with a minutes part, and an infinity is written as a word.
    out << Seconds(90) << ' ' << kPosInf;
    EXPECT_EQ(out.str(), "PT1M30S infinity");

    // The serial library writes its time-out and reads it back.
    const Duration back = Duration::from(Milliseconds(1000).to_string(0), kUnset);
    EXPECT_EQ(back.to_milliseconds(), 1000);
}

} // namespace
