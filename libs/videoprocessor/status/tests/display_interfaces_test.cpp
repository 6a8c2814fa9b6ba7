// Display-interface kinds and their list.
#include "status/display_interfaces.h"
#include "test_support.h"

#include <gtest/gtest.h>

using namespace VpSts;
using vpsts_test::parse_into;
using vpsts_test::written;

// Checks how display interfaces of each kind write and read their XML, and how the interface list
// looks entries up. Each test either builds an interface in code and writes it with written()
// under a DisplayInterface root, or loads text with parse_into() and checks the fields. Written
// text follows a fixed order: the number and xsi:type attributes, then Address when set, then
// Sensors, then the elements the kind adds, such as the cluster controller's health fields.
TEST(ClusterController, WritesItsHealthAfterAddressAndSensors)
{
    ClusterControllerDisplayInterface cluster;
    cluster.number = 2;
    cluster.Address = 3;
    cluster.ErrorStatus = true;
    // 4294967295 is the largest 32-bit unsigned value, and the second check expects it written
    // back digit for digit.
    cluster.PixelFailureCount = 4294967295u;
    cluster.Sensors.Add(new CCANTempSensor());
    const std::string text = written(cluster, "DisplayInterface");
    // Only the text before the first Sensor element is compared exactly, so the sensor's own
    // output does not matter; the find below checks what follows the closing Sensors tag.
    EXPECT_EQ(
        text.substr(0, text.find("<Sensor ")),
        "<DisplayInterface number=\"2\" xsi:type=\"ClusterControllerType\"><Address>3</Address><Sensors>");
    EXPECT_NE(text.find("</Sensors><ErrorStatus>true</ErrorStatus><Blank>false</Blank>"
                        "<PixelFailureCount>4294967295</PixelFailureCount><PixelFailureTimestamp/>"
                        "</DisplayInterface>"),
              std::string::npos)
        << text;
}

TEST(ClusterController, ReadsFlagsOnlyFromExactlyTrue)
{
    ClusterControllerDisplayInterface cluster;
    // ErrorStatus holds 1 rather than true, so it reads false, while Blank holds the exact text
    // true and reads true.
    parse_into(cluster,
               "<DisplayInterface number=\"4\"><ErrorStatus>1</ErrorStatus><Blank>true</Blank>"
               "<PixelFailureCount>17</PixelFailureCount>"
               "<PixelFailureTimestamp>2026-12-12T19:00:00Z</PixelFailureTimestamp></DisplayInterface>");
    EXPECT_EQ(cluster.number, 4u);
    EXPECT_FALSE(cluster.ErrorStatus);
    EXPECT_TRUE(cluster.Blank);
    EXPECT_EQ(cluster.PixelFailureCount, 17u);
    EXPECT_EQ(cluster.PixelFailureTimestamp, "2026-12-12T19:00:00Z");
}

TEST(DisplayInterface, AddressIsOptionalAndSixteenBits)
{
    CVessixRouterDisplayInterface router;
    // A router whose Address was never set writes no Address element at all.
    EXPECT_EQ(written(router, "DisplayInterface"),
              "<DisplayInterface number=\"0\" xsi:type=\"VessixRouterType\"><Sensors/></DisplayInterface>");
    // 70000 does not fit in 16 bits, and the read keeps the low 16 bits: 70000 - 65536 = 4464.
    parse_into(router, "<DisplayInterface><Address>70000</Address></DisplayInterface>");
    EXPECT_EQ(router.Address, 4464);
    // Text that is not a number reads as 0.
    parse_into(router, "<DisplayInterface><Address>x</Address></DisplayInterface>");
    EXPECT_EQ(router.Address, 0);
    // With no Address element the field is expected to test false.
    parse_into(router, "<DisplayInterface/>");
    EXPECT_FALSE(router.Address);
}

TEST(DisplayInterface, ControlBoardWritesPointsOnlyWhenItHasThem)
{
    CKeldarControlBoardDisplayInterface board;
    // With no points the board writes neither an Inputs nor an Outputs element.
    EXPECT_EQ(
        written(board, "DisplayInterface"),
        "<DisplayInterface number=\"0\" xsi:type=\"KeldarControlBoardType\"><Sensors/></DisplayInterface>");
    auto* beacon = new CGenOneBeaconOutputType();
    beacon->Index = 1;
    // Add returns true when it accepts the point, which then appears in an Outputs element right
    // after Sensors.
    ASSERT_TRUE(board.Add(beacon));
    EXPECT_NE(written(board, "DisplayInterface")
                  .find("<Sensors/><Outputs><Output xsi:type=\"GenOneBeaconOutputType\"><Index>1</Index>"),
              std::string::npos);
}

TEST(DisplayInterfaceList, FindAddressSkipsOtherTypesAndMissingAddresses)
{
    CDisplayInterfaceList list;
    auto* router = new CVessixRouterDisplayInterface();
    router->Address = 3;
    auto* unaddressed = new ClusterControllerDisplayInterface();
    auto* cluster = new ClusterControllerDisplayInterface();
    cluster->Address = 3;
    list.Add(router);
    list.Add(unaddressed);
    list.Add(cluster);
    // FindAddress needs both address and kind to match: the router also has address 3 but is
    // skipped for the cluster query, and the cluster is skipped for the router query.
    EXPECT_EQ(list.FindAddress(3, DisplayInterfaceType::ClusterController), cluster);
    EXPECT_EQ(list.FindAddress(3, DisplayInterfaceType::Router), router);
    // The cluster with no address set does not match a query for 0.
    EXPECT_EQ(list.FindAddress(0, DisplayInterfaceType::ClusterController), nullptr);
    // Index 3 is past the three entries, and the operator returns nullptr.
    EXPECT_EQ(list[3], nullptr);
}
