// Inputs and their settings: kinds and defaults, the player's own change
// bits, the watchdog written only once present, value widths and formats,
// and list merges.

#include "config/inputs.h"
#include "test_support.h"

#include <gtest/gtest.h>

namespace {

using vpcfg_test::load;
using vpcfg_test::text_of;

// Loads input lists from XML through the shared test helpers, then checks which inputs a load
// keeps, which change bits it sets and what text the list writes back. Each test wraps its bodies
// in an Inputs root that declares the xsi namespace, so the xsi:type attributes resolve. A load
// into an existing list updates the input with the same number in place. A test calls
// ClearChangeFlag first, so it sees only the bits that the next load sets.
std::string inputs(const std::string& body)
{
    return "<Inputs xmlns:xsi='http://www.w3.org/2001/XMLSchema-instance'>" + body + "</Inputs>";
}

TEST(Inputs, AnalogDefaultsWriteNoWatchdog)
{
    VpCfg::CInputList list;
    // Only input 3 is kept. The Input with no xsi:type and the one with an unknown type are
    // dropped, and the load still returns 0.
    ASSERT_EQ(load(list, inputs("<Input number='3' xsi:type='AnalogType'/><Input number='4'/>"
                                "<Input number='5' xsi:type='Bogus'/>")),
              0);
    ASSERT_EQ(list.size(), 1u);
    const VpCfg::CInput& input = *list[0];
    EXPECT_EQ(input.GetType(), VpCfg::AnalogInput);
    EXPECT_EQ(input.Name, "default");
    // A freshly read input is expected to report no change.
    EXPECT_FALSE(input.IsChanged());
    const std::string text = text_of(list);
    // The expected block has no Watchdog element, because the watchdog is written only when
    // present. Each nesting level is indented two more spaces.
    EXPECT_NE(text.find("<Input number=\"3\" xsi:type=\"AnalogType\">\n"
                        "    <Name>default</Name>\n"
                        "    <Index>0</Index>\n"
                        "    <ProcAmp>\n"
                        "      <Brightness>0</Brightness>\n"
                        "      <Contrast>0</Contrast>\n"
                        "      <Saturation>0</Saturation>\n"
                        "      <Hue>38</Hue>\n"
                        "      <Sharpness>5.0</Sharpness>\n"
                        "    </ProcAmp>\n"
                        "    <TestPatterns>\n"
                        "      <Enabled>false</Enabled>\n"
                        "      <Pattern/>\n"
                        "    </TestPatterns>\n"
                        "    <Type>DVI</Type>\n"
                        "    <TrackerPixel>\n"
                        "      <SyncEnable>0</SyncEnable>\n"
                        "      <BlankEnable>0</BlankEnable>\n"
                        "      <BlankTimeout>PT0.00S</BlankTimeout>\n"
                        "      <PixelLocation>\n"
                        "        <XCoordinate>0</XCoordinate>\n"
                        "        <YCoordinate>0</YCoordinate>\n"
                        "      </PixelLocation>\n"
                        "    </TrackerPixel>\n"
                        "  </Input>"),
              std::string::npos)
        << text;
}

TEST(Inputs, PlayerChangeBits)
{
    VpCfg::CInputList list;
    ASSERT_EQ(load(list, inputs("<Input number='0' xsi:type='PlayerType'><Name>p</Name>"
                                "<BootSequence>normal</BootSequence></Input>")),
              0);
    VpCfg::CInput* player = list[0];
    ASSERT_NE(player, nullptr);
    // Each case loads into the same player after clearing flags, so the flags hold only what that
    // body changed. BootSequence sets 1, MinHoldTime sets 2, both together set 3, and a new Name
    // sets every bit.
    struct Case
    {
        const char* body;
        std::uint32_t flags;
    } cases[] = {
        {"<BootSequence>compact</BootSequence>", 1},
        {"<MinHoldTime>PT5S</MinHoldTime>", 2},
        {"<BootSequence>none</BootSequence><MinHoldTime>PT6S</MinHoldTime>", 3},
        {"<BootSequence>NONE</BootSequence><MinHoldTime/>", 0},
        {"<Name>q</Name>", VpCfg::kAllChanged},
        {"<Name/>", 0},
    };
    // The cases run in order. The fourth follows the third, which set BootSequence to none and
    // MinHoldTime to six seconds, so neither the upper-case word nor an empty MinHoldTime sets a
    // bit. The last case shows that an empty Name changes nothing, so Name stays q.
    for (const Case& c : cases) {
        list.ClearChangeFlag();
        ASSERT_EQ(
            load(list, inputs(std::string("<Input number='0' xsi:type='PlayerType'>") + c.body + "</Input>")),
            0);
        EXPECT_EQ(player->ChangeFlags, c.flags) << c.body;
        // The load updates the input in place, so the pointer taken before the loop stays valid.
        EXPECT_EQ(list[0], player);
    }
    EXPECT_EQ(player->Name, "q");

    // A fresh player starts changed through its size.
    VpCfg::CPlayerInput fresh;
    EXPECT_EQ(fresh.ChangeFlags, 0u);
    EXPECT_TRUE(fresh.IsChanged());
}

TEST(Inputs, KindChangeAndListMerges)
{
    VpCfg::CInputList list, other, equal;
    const std::string player_analog = inputs("<Input number='0' xsi:type='PlayerType'/>"
                                             "<Input number='1' xsi:type='AnalogType'/>");
    ASSERT_EQ(load(list, player_analog), 0);
    ASSERT_EQ(load(equal, player_analog), 0);
    ASSERT_EQ(load(other, inputs("<Input number='0' xsi:type='PlayerType'/>"
                                 "<Input number='1' xsi:type='DigitalType'/>")),
              0);
    list.ClearChangeFlag();
    // Merging an equal list sets nothing. Merging a list whose input 1 has another kind swaps that
    // input and sets every bit of the list.
    list += equal;
    EXPECT_FALSE(list.IsChanged());
    list += other;
    EXPECT_EQ(list.ChangeFlags, VpCfg::kAllChanged);
    EXPECT_EQ(list[1]->GetType(), VpCfg::DigitalInput);

    // Reading the same number with another kind replaces the input.
    ASSERT_EQ(load(list, inputs("<Input number='0' xsi:type='PlayerType'/>"
                                "<Input number='1' xsi:type='AnalogType'/>")),
              0);
    // The count stays two because the digital input at position 1 is swapped back to analog, not
    // added beside it.
    EXPECT_EQ(list[1]->GetType(), VpCfg::AnalogInput);
    EXPECT_EQ(list.size(), 2u);
}

TEST(Inputs, VideoTypeWatchdogAndTrackerPixel)
{
    VpCfg::CInputList list;
    // Both PixelLocation elements apply. X comes from the first and Y from the second, and the
    // coordinate missing from each element leaves the earlier value alone.
    ASSERT_EQ(load(list, inputs("<Input number='1' xsi:type='DigitalType'><Type>SDI</Type>"
                                "<Watchdog><Port>7</Port></Watchdog>"
                                "<TrackerPixel><SyncEnable>true</SyncEnable>"
                                "<PixelLocation><XCoordinate>3</XCoordinate></PixelLocation>"
                                "<PixelLocation><YCoordinate>12</YCoordinate></PixelLocation>"
                                "</TrackerPixel></Input>")),
              0);
    auto* video = dynamic_cast<VpCfg::CVideoInput*>(list[0]);
    ASSERT_NE(video, nullptr);
    EXPECT_EQ(video->Type, VpCfg::SDISignal);
    EXPECT_TRUE(video->Watchdog.Present);
    EXPECT_EQ(video->Watchdog.Port, 7);
    EXPECT_EQ(video->TrackerPixel.XCoordinate, 3);
    EXPECT_EQ(video->TrackerPixel.YCoordinate, 12);
    const std::string text = text_of(list);
    // A present watchdog is written with its default Timeout before the Port read from the text.
    EXPECT_NE(text.find("<Watchdog>\n      <Timeout>PT0.00S</Timeout>\n      <Port>7</Port>"),
              std::string::npos);
    // A SyncEnable read as true is written back as 1.
    EXPECT_NE(text.find("<SyncEnable>1</SyncEnable>"), std::string::npos);

    list.ClearChangeFlag();
    // The lower-case word dvi leaves Type at SDI.
    ASSERT_EQ(load(list, inputs("<Input number='1' xsi:type='DigitalType'><Type>dvi</Type></Input>")), 0);
    EXPECT_EQ(video->Type, VpCfg::SDISignal);

    // Write, read into a fresh list, write again: the same text.
    VpCfg::CInputList fresh;
    vpcfg_test::expect_round_trip(list, fresh);
}

TEST(InputSettings, ValueWidthsFormatsAndLoads)
{
    VpCfg::CProcAmp procamp;
    // Brightness and Contrast are kept in eight bits, so 300 wraps to 300 − 256 = 44 and −1
    // becomes 255. Sharpness is written with one decimal, so 2.26 is written as 2.3.
    ASSERT_EQ(load(procamp, "<ProcAmp><Brightness>300</Brightness><Contrast>-1</Contrast>"
                            "<Sharpness>2.26</Sharpness></ProcAmp>"),
              0);
    EXPECT_EQ(procamp.Brightness, 44);
    EXPECT_EQ(procamp.Contrast, 255);
    EXPECT_NE(text_of(procamp).find("<Sharpness>2.3</Sharpness>"), std::string::npos);

    vpcfg_test::TempDir dir;
    VpCfg::CTestPatterns patterns;
    patterns.Pattern = "old";
    const std::string path = dir.file("testpatterns");
    vpcfg_test::write_file(path, "<TestPatterns><Enabled>1</Enabled><Pattern/></TestPatterns>");
    auto doc = vpcfg_test::parse("<TestPatterns><Pattern/></TestPatterns>");
    // Parse leaves Pattern alone when the element is empty. Load below replaces it with an empty
    // string and reads an Enabled of 1 as true.
    patterns.Parse(xmlDocGetRootElement(doc.get()));
    EXPECT_EQ(patterns.Pattern, "old");
    ASSERT_EQ(patterns.Load(path.c_str()), 0);
    EXPECT_EQ(patterns.Pattern, "");
    EXPECT_TRUE(patterns.Enabled);
    // A missing file returns FileUnreadable and keeps the values of the last successful load.
    EXPECT_EQ(patterns.Load(dir.file("none").c_str()), VpCfg::ResultCode::FileUnreadable);
    EXPECT_TRUE(patterns.Enabled);
}

} // namespace
