// Solar data: "nil" stands for a missing time.
#include "status/solar_info.h"
#include "test_support.h"

#include <gtest/gtest.h>

using namespace VpSts;
using vpsts_test::parse_into;
using vpsts_test::written;

TEST(SolarInfo, NilStandsForAMissingTime)
{
    CSolarInfo solar;
    // A time held as the text "nil" is written as an empty element marked xsi:nil="true" instead
    // of as text.
    solar.CalculatedSunrise = "nil";
    solar.CalculatedSunset = "18:04:00";
    EXPECT_EQ(written(solar),
              "<E><CalculatedSunrise xsi:nil=\"true\"/><CalculatedSunset>18:04:00</CalculatedSunset></E>");

    // Reading turns the empty CalculatedSunset element back into "nil", so the value survives a
    // write and a read.
    parse_into(solar,
               "<SolarInfo><CalculatedSunrise>06:12:00</CalculatedSunrise><CalculatedSunset/></SolarInfo>");
    EXPECT_EQ(solar.CalculatedSunrise, "06:12:00");
    EXPECT_EQ(solar.CalculatedSunset, "nil");
    EXPECT_EQ(written(solar),
              "<E><CalculatedSunrise>06:12:00</CalculatedSunrise><CalculatedSunset xsi:nil=\"true\"/></E>");

    // Each nil element carries its own mark, also beside one of the same name.
    struct NilPair
    {
        // Calls the static WriteNilChildNode twice on one node, outside any CSolarInfo object.
        int Write(xmlNodePtr node)
        {
            CSolarInfo::WriteNilChildNode(node, "Time");
            CSolarInfo::WriteNilChildNode(node, "Time");
            return 0;
        }
    } pair;
    EXPECT_EQ(written(pair), "<E><Time xsi:nil=\"true\"/><Time xsi:nil=\"true\"/></E>");
}
