// Outputs with dimming, raster sizes, frequencies, translation table and fans.
#include "status/outputs.h"
#include "test_support.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

using namespace VpSts;
using vpsts_test::contains;
using vpsts_test::parse_into;
using vpsts_test::written;

// Tests how output status types write and read XML: a new output's defaults, the image
// controller's extra ErrorStatus, enumerations and flags outside their known texts, float
// formatting, 16-bit content values and a translation table round trip. Tests use written() and
// parse_into(), and contains() checks a fragment without pinning down the whole text.
TEST(Output, NewOutputWritesItsDefaultsInDocumentOrder)
{
    CVessix6Output output;
    // Each fragment must appear exactly as listed; the text between fragments is not checked.
    const std::string text = written(output, "Output");
    for (const char* part : {"<Output number=\"0\" xsi:type=\"Vessix6Type\"><Fans><Enabled>false</Enabled>"
                             "<Override>none</Override></Fans><TranslationTable><Title/>",
                             "<Rows>1</Rows><Columns>2</Columns><Faces>3</Faces><Interleave>4</Interleave>"
                             "<ModHeight>5</ModHeight><ModWidth>6</ModWidth><PixelPitch>0.000000</PixelPitch>"
                             "<Devices/></TranslationTable><FrameRate>0.00</FrameRate><DisplayInterfaces/>",
                             "<Dimming><Mode>auto</Mode><Level>1.0</Level><ActualLevel>1.0</ActualLevel>"
                             "<ThermalScaler>100.0</ThermalScaler><Content><Average>0</Average>",
                             "<Stats/><ErrorFlags>0x00000000</ErrorFlags></Output>"})
        EXPECT_TRUE(contains(text, part)) << part << "\nin " << text;
}

TEST(Output, ImageControllerAddsErrorStatusLastAndReadsItFromExactlyTrue)
{
    ImageControllerOutput output;
    output.ErrorStatus = true;
    // ErrorFlags is written as 0x followed by eight lowercase hex digits.
    output.ErrorFlags = 0xDEADBEEF;
    const std::string text = written(output, "Output");
    EXPECT_TRUE(contains(text, "xsi:type=\"ImageControllerType\""));
    EXPECT_TRUE(
        contains(text, "<ErrorFlags>0xdeadbeef</ErrorFlags><ErrorStatus>true</ErrorStatus></Output>"));

    COutputList list;
    // Three outputs are listed but only two are kept, because the last one has no xsi:type.
    parse_into(list, vpsts_test::list_of("Outputs",
                                         "<Output number=\"1\" xsi:type=\"ImageControllerType\">"
                                         "<ErrorStatus>1</ErrorStatus><ErrorFlags>#1F</ErrorFlags></Output>"
                                         "<Output xsi:type=\"Vessix6Type\"/><Output/>"));
    ASSERT_EQ(list.size(), 2u);
    auto* image = dynamic_cast<ImageControllerOutput*>(list[0]);
    ASSERT_NE(image, nullptr);
    // ErrorStatus holds 1, not true, so it reads false; ErrorFlags reads #-prefixed hex, so #1F
    // gives 31.
    EXPECT_FALSE(image->ErrorStatus);
    EXPECT_EQ(image->ErrorFlags, 31u);
    // The Vessix6 output reports type 0 and is not an image controller.
    EXPECT_EQ(list[1]->GetType(), 0);
    EXPECT_EQ(dynamic_cast<ImageControllerOutput*>(list[1]), nullptr);
}

TEST(Output, EnumerationsOutsideTheirTables)
{
    CDimming dimming;
    dimming.Mode = static_cast<DimmingModeType>(9);
    // Mode 9 is outside the table and is written as auto.
    EXPECT_TRUE(contains(written(dimming), "<Mode>auto</Mode>"));
    parse_into(dimming, "<Dimming><Mode>override</Mode></Dimming>");
    EXPECT_EQ(dimming.Mode, DimmingModeType::Override);
    // The unknown text sideways keeps the previous Override mode.
    parse_into(dimming, "<Dimming><Mode>sideways</Mode><Level>55.55</Level></Dimming>");
    EXPECT_EQ(dimming.Mode, DimmingModeType::Override);
    EXPECT_FLOAT_EQ(dimming.Level, 55.55f);
    EXPECT_TRUE(contains(written(dimming), "<Level>55.5</Level>")); // 55.55f is 55.5499...

    CFans fans;
    fans.Override = static_cast<FanOverrideType>(7);
    // An out-of-range override writes no Override element at all.
    EXPECT_EQ(written(fans), "<E><Enabled>false</Enabled></E>");
    parse_into(fans, "<Fans><Enabled>1</Enabled><Override>thermal</Override></Fans>");
    EXPECT_TRUE(fans.Enabled);
    EXPECT_EQ(fans.Override, FanOverrideType::Thermal);
    // Enabled read 1 as true above, but yes reads false, and the unknown override text keeps
    // Thermal.
    parse_into(fans, "<Fans><Enabled>yes</Enabled><Override>other</Override></Fans>");
    EXPECT_FALSE(fans.Enabled);
    EXPECT_EQ(fans.Override, FanOverrideType::Thermal);
}

TEST(Frequency, InfinityAndNotANumber)
{
    const float inf = std::numeric_limits<float>::infinity();
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const struct
    {
        float value;
        const char* text;
    } cases[] = {{inf, "0.000"}, {-inf, "-inf"},     {nan, "0.000"},
                 {-nan, "-nan"}, {59.94f, "59.940"}, {0.0005f, "0.001"}};
    for (const auto& c : cases) {
        CFrequency frequency;
        frequency.Vertical = c.value;
        EXPECT_TRUE(contains(written(frequency), std::string("<Vertical>") + c.text + "</Vertical>"))
            << c.text << " in " << written(frequency);
    }
    CFrequency read;
    // The text inf reads as infinity, and Pixel is compared as a float because 148500000.5 is not
    // exact at float precision.
    parse_into(read, "<Frequency><Vertical>inf</Vertical><Pixel>148500000.5</Pixel></Frequency>");
    EXPECT_TRUE(std::isinf(read.Vertical));
    EXPECT_FLOAT_EQ(read.Pixel, 148500000.5f);
}

TEST(Output, SixteenBitContentAndAreaOrder)
{
    CContent content;
    // Content values are 16-bit: 65537 keeps its low 16 bits, giving 1, and -1 reads as 65535.
    parse_into(content, "<Content><Average>65537</Average><AverageMin>-1</AverageMin></Content>");
    EXPECT_EQ(content.Average, 1);
    EXPECT_EQ(content.AverageMin, 65535);
    // AverageMax is written between Average and AverageMin.
    EXPECT_EQ(written(content),
              "<E><Average>1</Average><AverageMax>0</AverageMax><AverageMin>65535</AverageMin></E>");

    CRect rect;
    rect.Top = -2;
    rect.Width = 640;
    // A rectangle writes Top, Left, Height and Width in that order, and Top keeps its sign.
    EXPECT_EQ(written(rect), "<E><Top>-2</Top><Left>0</Left><Height>0</Height><Width>640</Width></E>");
}

TEST(TranslationTable, DeviceListRoundTripsIntoAnEmptyList)
{
    CTtable table;
    for (uint32_t n : {7u, 9u}) {
        auto* device = new CDevice();
        device->number = n;
        device->Type = n * 10;
        device->Count = n * 100;
        table.Devices.Add(device);
    }
    table.Title = "R&D <north> face";
    table.PixelPitch = 6.5f;
    CTtable copy;
    // The written table is loaded into a fresh table; the Title holds &, < and >, so escaping must
    // survive the trip, and a second write must match the first.
    parse_into(copy, written(table, "TranslationTable"));
    ASSERT_EQ(copy.Devices.size(), 2u);
    for (unsigned i = 0; i < 2; ++i) {
        EXPECT_EQ(copy.Devices[i]->number, table.Devices[i]->number);
        EXPECT_EQ(copy.Devices[i]->Type, table.Devices[i]->Type);
        EXPECT_EQ(copy.Devices[i]->Count, table.Devices[i]->Count);
    }
    EXPECT_EQ(copy.Title, table.Title);
    EXPECT_FLOAT_EQ(copy.PixelPitch, 6.5f);
    EXPECT_EQ(written(copy), written(table));
}
