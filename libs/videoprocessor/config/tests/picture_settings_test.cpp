// Gamma, colour correction, module, interleave, redundancy, area, rectangle.

#include "config/picture_settings.h"
#include "test_support.h"

#include <gtest/gtest.h>

#include <sstream>

namespace {

using vpcfg_test::check_merge;
using vpcfg_test::check_read_write;

// The Gamma cases show how the text maps to values. "Point" is read as the points method and
// written as "Points". "Points" is not read back as that method, so it falls back to the default
// Value method with 2.2. A value of 2.25 is kept to one decimal with the half going to even, so it
// is written as 2.2.
TEST(PictureSettings, Gamma)
{
    check_read_write<VpCfg::CGamma>(
        "Gamma", {
                     {"defaults", "<Gamma/>", "  <Method>Value</Method>\n  <Value>2.2</Value>\n"},
                     {"points method", "<Gamma><Method>Point</Method><Value>2.5</Value></Gamma>",
                      "  <Method>Points</Method>\n  <Value>2.5</Value>\n", false},
                     {"written word is not read", "<Gamma><Method>Points</Method></Gamma>",
                      "  <Method>Value</Method>\n  <Value>2.2</Value>\n"},
                     {"one decimal, half to even", "<Gamma><Value>2.25</Value></Gamma>",
                      "  <Method>Value</Method>\n  <Value>2.2</Value>\n", false},
                 });
    VpCfg::CGamma gamma;
    // Method 7 is not one of the known methods, so the text written for it has no Method element,
    // only the Value.
    gamma.Method = 7;
    EXPECT_EQ(vpcfg_test::text_of(gamma), vpcfg_test::envelope("Gamma", "  <Value>2.2</Value>\n"));
    // The source sets only Value, so the merge is checked against one changed field.
    check_merge<VpCfg::CGamma>("<Gamma><Value>1.8</Value></Gamma>");
}

TEST(PictureSettings, ColorCorrectionWrapsToSixteenBits)
{
    // Each coefficient is kept in 16 signed bits. For example, 40000 wraps to 40000 - 65536 =
    // -25536, while -7 fits and stays as it is.
    check_read_write<VpCfg::CColorCorrection>(
        "ColorCorrection",
        {
            {"defaults", "<ColorCorrection/>",
             "  <Rr>32767</Rr>\n  <Rg>0</Rg>\n  <Rb>0</Rb>\n  <Gr>0</Gr>\n  <Gg>32767</Gg>\n"
             "  <Gb>0</Gb>\n  <Br>0</Br>\n  <Bg>32767</Bg>\n  <Bb>0</Bb>\n"},
            {"wrap", "<ColorCorrection><Rr>40000</Rr><Bb>-7</Bb></ColorCorrection>",
             "  <Rr>-25536</Rr>\n  <Rg>0</Rg>\n  <Rb>0</Rb>\n  <Gr>0</Gr>\n  <Gg>32767</Gg>\n"
             "  <Gb>0</Gb>\n  <Br>0</Br>\n  <Bg>32767</Bg>\n  <Bb>-7</Bb>\n"},
        });
    check_merge<VpCfg::CColorCorrection>("<ColorCorrection><Gb>12</Gb></ColorCorrection>");
}

TEST(PictureSettings, ModuleInterleaveRedundancy)
{
    // Pitch is written with one decimal, so 10 becomes 10.0. Height accepts a negative number such
    // as -8 unchanged.
    check_read_write<VpCfg::CModule>(
        "Module",
        {
            {"defaults", "<Module/>", "  <Pitch>34.0</Pitch>\n  <Height>16</Height>\n  <Width>16</Width>\n"},
            {"values", "<Module><Pitch>10</Pitch><Height>-8</Height><Width>32</Width></Module>",
             "  <Pitch>10.0</Pitch>\n  <Height>-8</Height>\n  <Width>32</Width>\n"},
        });
    // "TRUE" in capitals is read as false. Mask is read only with a hex prefix: "0x10" gives 16,
    // while a bare "16" reads as 0. Mask is always written as sixteen hex digits. Height is
    // unsigned, so -1 wraps to 4294967295.
    check_read_write<VpCfg::CInterleave>(
        "Interleave",
        {
            {"defaults", "<Interleave/>",
             "  <Enabled>true</Enabled>\n  <Height>1</Height>\n  <Width>1</Width>\n"
             "  <Mask>0x0000000000004334</Mask>\n"},
            {"hex mask", "<Interleave><Enabled>TRUE</Enabled><Mask>0x10</Mask></Interleave>",
             "  <Enabled>false</Enabled>\n  <Height>1</Height>\n  <Width>1</Width>\n"
             "  <Mask>0x0000000000000010</Mask>\n"},
            {"mask without prefix reads 0", "<Interleave><Mask>16</Mask><Height>-1</Height></Interleave>",
             "  <Enabled>true</Enabled>\n  <Height>4294967295</Height>\n  <Width>1</Width>\n"
             "  <Mask>0x0000000000000000</Mask>\n"},
        });
    // SilencedMode reads "0" as false. PortDisable accepts a "#" hex prefix and is written as four
    // hex digits. 0x12345 keeps only its low 16 bits, 0x2345.
    check_read_write<VpCfg::CRedundancy>(
        "Redundancy",
        {
            {"defaults", "<Redundancy/>",
             "  <SilencedMode>true</SilencedMode>\n  <PortDisable>0x0000</PortDisable>\n"},
            {"hash prefix",
             "<Redundancy><SilencedMode>0</SilencedMode><PortDisable>#1F</PortDisable></Redundancy>",
             "  <SilencedMode>false</SilencedMode>\n  <PortDisable>0x001F</PortDisable>\n"},
            {"cut to 16 bits", "<Redundancy><PortDisable>0x12345</PortDisable></Redundancy>",
             "  <SilencedMode>true</SilencedMode>\n  <PortDisable>0x2345</PortDisable>\n"},
        });
    // Each merge source changes a single field, and that field is given in a prefix form each
    // reader accepts.
    check_merge<VpCfg::CModule>("<Module><Pitch>12.5</Pitch></Module>");
    check_merge<VpCfg::CInterleave>("<Interleave><Mask>#FF</Mask></Interleave>");
    check_merge<VpCfg::CRedundancy>("<Redundancy><SilencedMode>false</SilencedMode></Redundancy>");
}

TEST(PictureSettings, AreaAndRectangle)
{
    check_read_write<VpCfg::CArea>("Area",
                                   {
                                       {"defaults", "<Area/>", "  <Height>0</Height>\n  <Width>0</Width>\n"},
                                       {"width only", "<Area><Width>1024</Width></Area>",
                                        "  <Height>0</Height>\n  <Width>1024</Width>\n"},
                                   });
    // The children are read in any order but written in a fixed one. Top is signed, while Width is
    // unsigned, so -1 is written as 4294967295.
    check_read_write<VpCfg::CRect>(
        "Rect",
        {
            {"defaults", "<Rect/>",
             "  <Top>0</Top>\n  <Left>0</Left>\n  <Height>0</Height>\n  <Width>0</Width>\n"},
            {"negative top, unsigned width",
             "<Rect><Width>-1</Width><Top>-5</Top><Left>3</Left><Height>2</Height></Rect>",
             "  <Top>-5</Top>\n  <Left>3</Left>\n  <Height>2</Height>\n  <Width>4294967295</Width>\n"},
        });
    VpCfg::CRect rect;
    // A rectangle built by default reports no change.
    EXPECT_FALSE(rect.IsChanged());
    check_merge<VpCfg::CRect>("<Rect><Left>9</Left></Rect>");
    check_merge<VpCfg::CRect>("<Rect><Width>9</Width></Rect>");

    // An area built with a size, unlike a default one, reports itself changed.
    const VpCfg::CArea sized(800, 600);
    EXPECT_TRUE(sized.IsChanged());
}

TEST(PictureSettings, GammaStreamLoadAndSave)
{
    VpCfg::CGamma gamma;
    gamma.Value = 1.5f;
    std::stringstream stream;
    // Save returns the number of characters it wrote, so the result must equal the length of the
    // stream's text.
    const int written = gamma.Save(stream);
    EXPECT_EQ(written, static_cast<int>(stream.str().size()));
    EXPECT_NE(stream.str().find("xmlns:Config="), std::string::npos);
    VpCfg::CGamma read;
    EXPECT_EQ(read.Load(stream.str().data(), static_cast<int>(stream.str().size())), 0);
    EXPECT_EQ(read.Value, 1.5f);
    // A truncated element and an empty buffer both give Failed rather than leaving defaults in
    // place.
    EXPECT_EQ(read.Load("<Gamma>", 7), VpCfg::ResultCode::Failed);
    EXPECT_EQ(read.Load("", 0), VpCfg::ResultCode::Failed);
    std::stringstream bad;
    // With failbit set, nothing can be written, and Save reports Failed.
    bad.setstate(std::ios::failbit);
    EXPECT_EQ(gamma.Save(bad), VpCfg::ResultCode::Failed);
}

} // namespace
