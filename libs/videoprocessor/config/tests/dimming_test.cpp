// Dimming: mode and levels, thermal trip, brightness limiters.

#include "config/dimming.h"
#include "test_support.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>

namespace {

using vpcfg_test::check_merge;
using vpcfg_test::check_read_write;

// Checks the dimming element against its support helpers: written defaults and values, mode
// numbers and words, partial documents, NaN levels, merges, and the brightness limiter list.
// kDefaultBody is the expected body of a default element, shared by the read/write case for
// `<Dimming/>`. Each test builds its own objects, so no state carries from one to the next. The
// BrightnessLimiters fixture loads one sunrise limiter and clears its flags before each of its
// tests, so those tests see only the changes they make.
const std::string kDefaultBody = vpcfg_test::default_dimming_children();

TEST(Dimming, WritesDefaultsAndValues)
{
    // The expected text shows how values are stored. MaxLevel 90.25 is written with one decimal as
    // 90.2. ContentLimitScalar 300 comes back as 44, that is 300 − 256. A High of -1 is written
    // 4294967295, the unsigned 32-bit reading of -1, and the absent Low is written as 40. The
    // Sunset limiter drops its LimiterTime. The limiter without a Mode is written as Manual and
    // keeps its time, with MaxBrightness 100 and MinBrightness 0 filled in. The escaped ampersand
    // survives in the name.
    check_read_write<VpCfg::CDimming>(
        "Dimming",
        {
            {"defaults", "<Dimming/>", kDefaultBody},
            {"values",
             "<Dimming><Mode>gps</Mode><MinLevel>10</MinLevel><MaxLevel>90.25</MaxLevel>"
             "<ManualLevel>75</ManualLevel><ContentLimitScalar>300</ContentLimitScalar>"
             "<ThermalTripCelsius><High>-1</High></ThermalTripCelsius>"
             "<BrightnessLimitersEnable>1</BrightnessLimitersEnable>"
             "<BrightnessLimiters><BrightnessLimiter><Name>Dusk</Name><Mode>Sunset</Mode>"
             "<OffsetMinutes>-30</OffsetMinutes><LimiterTime>01:00:00</LimiterTime></BrightnessLimiter>"
             "<BrightnessLimiter><Name>R&amp;D</Name><MaxBrightness>80</MaxBrightness>"
             "<LimiterTime>06:30:00</LimiterTime></BrightnessLimiter></BrightnessLimiters></Dimming>",
             "  <Mode>gps</Mode>\n"
             "  <MinLevel>10.0</MinLevel>\n"
             "  <MaxLevel>90.2</MaxLevel>\n"
             "  <ManualLevel>75.0</ManualLevel>\n"
             "  <ContentLimitScalar>44</ContentLimitScalar>\n"
             "  <ThermalTripCelsius>\n"
             "    <High>4294967295</High>\n"
             "    <Low>40</Low>\n"
             "  </ThermalTripCelsius>\n"
             "  <BrightnessLimitersEnable>true</BrightnessLimitersEnable>\n"
             "  <BrightnessLimiters>\n"
             "    <BrightnessLimiter>\n"
             "      <Name>Dusk</Name>\n"
             "      <MaxBrightness>100.000000</MaxBrightness>\n"
             "      <MinBrightness>0.000000</MinBrightness>\n"
             "      <Mode>Sunset</Mode>\n"
             "      <OffsetMinutes>-30</OffsetMinutes>\n"
             "    </BrightnessLimiter>\n"
             "    <BrightnessLimiter>\n"
             "      <Name>R&amp;D</Name>\n"
             "      <MaxBrightness>80.000000</MaxBrightness>\n"
             "      <MinBrightness>0.000000</MinBrightness>\n"
             "      <Mode>Manual</Mode>\n"
             "      <LimiterTime>06:30:00</LimiterTime>\n"
             "    </BrightnessLimiter>\n"
             "  </BrightnessLimiters>\n",
             // MaxLevel 90.25 is written 90.2 and read back as another value.
             false},
        });
}

TEST(Dimming, ModeWordsAndRange)
{
    // Pairs a mode number with the word expected inside the written Mode element.
    struct Case
    {
        int mode;
        const char* word;
    } cases[] = {{0, "auto"}, {1, "manual"}, {2, "schedule"}, {3, "gps"},
                 {4, "vmax"}, {5, "remote"}, {6, "auto"},     {-1, "auto"}};
    for (const Case& c : cases) {
        VpCfg::CDimming dimming;
        dimming.Mode = c.mode;
        const std::string text = vpcfg_test::text_of(dimming);
        EXPECT_NE(text.find(std::string("<Mode>") + c.word + "</Mode>"), std::string::npos) << c.mode;
    }
    // Mode starts at 3 so that a load which fell back to a default would show.
    VpCfg::CDimming dimming;
    dimming.Mode = 3;
    // "Auto" differs from "auto" only in case, yet it is not taken: Mode stays 3 and no change is
    // recorded, so mode words are matched exactly.
    ASSERT_EQ(vpcfg_test::load(dimming, "<Dimming><Mode>Auto</Mode></Dimming>"), 0);
    EXPECT_EQ(dimming.Mode, 3);
    EXPECT_FALSE(dimming.IsChanged());
    // The status reports an override; a configuration holds no such mode.
    ASSERT_EQ(vpcfg_test::load(dimming, "<Dimming><Mode>override</Mode></Dimming>"), 0);
    EXPECT_EQ(dimming.Mode, 3);
}

// Mode and MinLevel are set by hand first, to show that a document holding only ManualLevel leaves
// both alone. MaxLevel keeps its default of 100, and the element as a whole is flagged.
TEST(Dimming, LoneDocumentChangesOnlyWhatItHolds)
{
    VpCfg::CDimming dimming;
    dimming.Mode = 1;
    dimming.MinLevel = 20;
    ASSERT_EQ(vpcfg_test::load(dimming, "<Dimming><ManualLevel>75</ManualLevel></Dimming>"), 0);
    EXPECT_EQ(dimming.ManualLevel, 75.0f);
    EXPECT_EQ(dimming.Mode, 1);
    EXPECT_EQ(dimming.MinLevel, 20.0f);
    EXPECT_EQ(dimming.MaxLevel, 100.0f);
    EXPECT_EQ(dimming.ChangeFlags, VpCfg::kAllChanged);
    // A document cut off inside ManualLevel fails the load, and the 75 from the previous load
    // stays.
    EXPECT_EQ(vpcfg_test::load(dimming, "<Dimming><ManualLevel>"), VpCfg::ResultCode::Failed);
    EXPECT_EQ(dimming.ManualLevel, 75.0f);
}

// NaN never equals itself, so loading "nan" over a NaN level still marks the whole element
// changed, even with its flags cleared just before.
TEST(Dimming, NanAlwaysCountsAsChanged)
{
    VpCfg::CDimming dimming;
    dimming.MinLevel = std::nanf("");
    dimming.ClearChangeFlag();
    ASSERT_EQ(vpcfg_test::load(dimming, "<Dimming><MinLevel>nan</MinLevel></Dimming>"), 0);
    EXPECT_EQ(dimming.ChangeFlags, VpCfg::kAllChanged);
}

TEST(Dimming, MergeMarksTheRightElement)
{
    // check_merge runs its own checks on each type; the lines that follow cover the nested case it
    // does not show.
    check_merge<VpCfg::CDimming>("<Dimming><Mode>manual</Mode></Dimming>");
    check_merge<VpCfg::CThermalTrip>("<ThermalTripCelsius><Low>3</Low></ThermalTripCelsius>");

    // A change below the dimming is recorded by that member, not the dimming.
    VpCfg::CDimming live;
    VpCfg::CDimming source;
    source.ThermalTripCelsius.High = 70;
    // Merging a source that differs only inside ThermalTripCelsius leaves the dimming's own
    // ChangeFlags at 0 and sets the member's flags. IsChanged still reports true because it looks
    // into members, and ClearChangeFlag clears them as well.
    live += source;
    EXPECT_EQ(live.ChangeFlags, 0u);
    EXPECT_EQ(live.ThermalTripCelsius.ChangeFlags, VpCfg::kAllChanged);
    EXPECT_TRUE(live.IsChanged());
    live.ClearChangeFlag();
    EXPECT_FALSE(live.IsChanged());
}

class BrightnessLimiters : public testing::Test
{
protected:
    // One Sunrise limiter with offset 10 and time 01:00:00. Both the fixture and the tests use
    // this text and edit it.
    const std::string sunrise = "<BrightnessLimiters><BrightnessLimiter><Mode>Sunrise</Mode>"
                                "<OffsetMinutes>10</OffsetMinutes><LimiterTime>01:00:00</LimiterTime>"
                                "</BrightnessLimiter></BrightnessLimiters>";
    void SetUp() override
    {
        // The flags are cleared after the load so that each test starts from an unchanged list.
        ASSERT_EQ(vpcfg_test::load(limiters, sunrise), 0);
        limiters.ClearChangeFlag();
    }
    VpCfg::CBrightnessLimiters limiters;
};

TEST_F(BrightnessLimiters, EqualTextSetsNothing)
{
    // Reloading the identical text must record no change.
    ASSERT_EQ(vpcfg_test::load(limiters, sunrise), 0);
    EXPECT_FALSE(limiters.IsChanged());
}

TEST_F(BrightnessLimiters, TimeOfASunriseLimiterIsIgnoredOffsetIsNot)
{
    std::string other_time = sunrise;
    // 8 is the length of "01:00:00". A Sunrise limiter's LimiterTime does not count when loads are
    // compared, so a different time records nothing.
    other_time.replace(other_time.find("01:00:00"), 8, "02:00:00");
    ASSERT_EQ(vpcfg_test::load(limiters, other_time), 0);
    EXPECT_FALSE(limiters.IsChanged());

    std::string other_offset = sunrise;
    // 4 is the length of ">10<". An offset change flags both the list and its only limiter, and
    // the new offset is stored.
    other_offset.replace(other_offset.find(">10<"), 4, ">11<");
    ASSERT_EQ(vpcfg_test::load(limiters, other_offset), 0);
    EXPECT_EQ(limiters.ChangeFlags, VpCfg::kAllChanged);
    ASSERT_EQ(limiters.Limiters.size(), 1u);
    EXPECT_EQ(limiters.Limiters[0].OffsetMinutes, 11);
    EXPECT_EQ(limiters.Limiters[0].ChangeFlags, VpCfg::kAllChanged);
}

TEST_F(BrightnessLimiters, MergeReplacesTheWholeVectorOnlyWhenDifferent)
{
    VpCfg::CBrightnessLimiters other;
    // Two default limiters, the second with 23400 s (06:30:00). The list differs from the loaded
    // single sunrise limiter, so the merge replaces the whole vector.
    other.Limiters.resize(2);
    other.Limiters[1].LimiterTime = 23400;
    limiters += other;
    EXPECT_EQ(limiters.ChangeFlags, VpCfg::kAllChanged);
    ASSERT_EQ(limiters.Limiters.size(), 2u);
    EXPECT_EQ(limiters.Limiters[1].LimiterTime, 23400);
    limiters.ClearChangeFlag();
    // A second merge of the same list finds them equal and sets nothing.
    limiters += other;
    EXPECT_FALSE(limiters.IsChanged());
}

TEST(BrightnessLimiter, ClockTime)
{
    struct Case
    {
        const char* text;
        int seconds;
    } cases[] = {{"06:30:00", 23400}, {"23:59:59", 86399}, {"7", 25200}, {"x", 0}, {"123:4:5", 43200}};
    for (const Case& c : cases) {
        VpCfg::CBrightnessLimiter limiter;
        // The root is named L; the limiter reads its children whatever the root is called.
        ASSERT_EQ(vpcfg_test::load(limiter, std::string("<L><LimiterTime>") + c.text + "</LimiterTime></L>"),
                  0);
        EXPECT_EQ(limiter.LimiterTime, c.seconds) << c.text;
    }
}

} // namespace
