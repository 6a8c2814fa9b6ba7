// Discrete input and output points and their index-limited lists.
#include "status/display_interfaces.h"
#include "status/points.h"
#include "status/sensors.h"
#include "test_support.h"

#include <gtest/gtest.h>

using namespace VpSts;
using vpsts_test::parse_into;
using vpsts_test::written;

namespace {

// Tests input and output points: each kind's written type and default state, how state texts read
// into codes, how Set and Get depend on the kind, and which indices a point list accepts. The
// inputs and outputs helpers wrap point elements in an Inputs or Outputs list for parse_into(),
// and tests read points back with Get or compare the written text.
std::string inputs(const std::string& items)
{
    return vpsts_test::list_of("Inputs", items);
}
std::string outputs(const std::string& items)
{
    return vpsts_test::list_of("Outputs", items);
}

} // namespace

TEST(InputPoints, EachKindWritesItsTypeAndDefaultState)
{
    const struct
    {
        const char* type;
        const char* state; // null: no "State" element
    } cases[] = {
        {"GeneralPurposeInputType", "NotActive"},
        {"AirflowSensorInputType", "NotActive"},
        {"FanPowerSenseInputType", "NotActive"},
        {"DoorSensorInputType", "Closed"},
        {"SurgeSuppressorInputType", "Pass"},
        {"PowerSupplyStatusRelayInputType", "Pass"},
        {"IntakeFanStatusRelayInputType", "NotActive"},
        {"PixelFanStatusRelayInputType", "NotActive"},
        {"FrontFanStatusRelayInputType", "NotActive"},
        {"HeaterStatusRelayInputType", "NotActive"},
        {"MaintenanceHeaterStatusRelayInputType", "NotActive"},
        {"InvalidInputType", nullptr},
    };
    for (const auto& c : cases) {
        // Each case loads one point into a fresh list, so a failure names the kind at fault.
        InputListType list(true, 0);
        parse_into(list, inputs(std::string("<Input xsi:type=\"") + c.type +
                                "\"><Index>1</Index><Label>L &amp; 1</Label></Input>"));
        ASSERT_EQ(list.size(), 1u) << c.type;
        // Kinds that have a state write their default state text after Label, and the invalid kind
        // writes none.
        const std::string state = c.state ? std::string("<State>") + c.state + "</State>" : "";
        EXPECT_EQ(written(list), std::string("<E><Inputs><Input xsi:type=\"") + c.type +
                                     "\"><Index>1</Index><Label>L &amp; 1</Label>" + state +
                                     "</Input></Inputs></E>")
            << c.type;
    }
}

TEST(InputPoints, StateTextsReadToCodesAndSetGetFollowTheKind)
{
    InputListType list(true, 0);
    parse_into(
        list,
        inputs("<Input xsi:type=\"GeneralPurposeInputType\"><Index>1</Index><State>Active</State></Input>"
               "<Input xsi:type=\"DoorSensorInputType\"><Index>2</Index><State>Open</State></Input>"
               "<Input xsi:type=\"SurgeSuppressorInputType\"><Index>3</Index><State>Fail</State></Input>"
               "<Input xsi:type=\"AirflowSensorInputType\"><Index>4</Index><State>bogus</State></Input>"
               "<Input xsi:type=\"InvalidInputType\"><Index>5</Index><State>0</State></Input>"
               "<Input xsi:type=\"InvalidInputType\"><Index>6</Index><State>7</State></Input>"));
    const struct
    {
        int index;
        int code; // -1: no state code
        bool get;
    } expected[] = {{1, 0, true}, {2, 2, true}, {3, 0, true}, {4, 1, true}, {5, -1, false}, {6, -1, true}};
    for (const auto& e : expected) {
        BaseInputType* point = nullptr;
        ASSERT_TRUE(list.Get(e.index, &point)) << e.index;
        if (e.code >= 0) {
            auto* stateful = dynamic_cast<StateInputType*>(point);
            ASSERT_NE(stateful, nullptr);
            EXPECT_EQ(stateful->State, e.code) << e.index;
        }
        EXPECT_EQ(point->Get(), e.get) << e.index;
    }

    CDoorSensorInputType door;
    // Set(false) stores code 1 for both a door and a surge suppressor, and for the surge
    // suppressor that code reads false from Get.
    door.Set(false);
    EXPECT_EQ(door.State, 1);
    SurgeSuppressorInputType surge;
    surge.Set(false);
    EXPECT_EQ(surge.State, 1);
    EXPECT_FALSE(surge.Get());
}

TEST(OutputPoints, AnyTextOtherThanActiveReadsNotActive)
{
    OutputListType list(true, 0);
    parse_into(
        list, outputs("<Output xsi:type=\"HeaterOutputType\"><Index>1</Index><State>Active</State></Output>"
                      "<Output xsi:type=\"PixelFanOutputType\"><Index>2</Index><State>active</State></Output>"
                      "<Output xsi:type=\"BaseOutputType\"><Index>3</Index></Output>"
                      "<Output xsi:type=\"CurrentMessageOutputType\"><Index>4</Index></Output>"));
    ASSERT_EQ(list.size(), 3u); // "BaseOutputType" is not accepted
    BaseOutputType* point = nullptr;
    ASSERT_TRUE(list.Get(1, &point));
    // Exact Active reads true, while lowercase active reads code 1 and is written as NotActive.
    EXPECT_TRUE(point->Get());
    ASSERT_TRUE(list.Get(2, &point));
    EXPECT_EQ(point->State, 1);
    // Outputs read without a label write an empty Label element.
    EXPECT_EQ(written(list),
              "<E><Outputs>"
              "<Output xsi:type=\"HeaterOutputType\"><Index>1</Index><Label/><State>Active</State></Output>"
              "<Output xsi:type=\"PixelFanOutputType\"><Index>2</Index><Label/><State>NotActive</State>"
              "</Output><Output xsi:type=\"CurrentMessageOutputType\"><Index>4</Index><Label/>"
              "<State>NotActive</State></Output></Outputs></E>");
}

TEST(PointLists, IndexLimits)
{
    const std::string points =
        inputs("<Input xsi:type=\"GeneralPurposeInputType\"><Index>0</Index></Input>"
               "<Input xsi:type=\"GeneralPurposeInputType\"><Index>1</Index></Input>"
               "<Input xsi:type=\"GeneralPurposeInputType\"><Index>2</Index></Input>"
               "<Input xsi:type=\"GeneralPurposeInputType\"><Index>3</Index></Input>"
               "<Input xsi:type=\"GeneralPurposeInputType\"><Index>-1</Index></Input>"
               "<Input xsi:type=\"GeneralPurposeInputType\"><Index>3000</Index></Input>");
    // With arguments false and 2, only the points at indices 1 and 2 are kept, and 0, 3, -1 and
    // 3000 are refused.
    InputListType limited(false, 2);
    parse_into(limited, points);
    BaseInputType* point = nullptr;
    EXPECT_EQ(limited.size(), 2u);
    EXPECT_TRUE(limited.Get(1, &point));
    EXPECT_TRUE(limited.Get(2, &point));

    CKeldarControlBoardDisplayInterface board;
    parse_into(*board.InputList, points);
    // The control board's input list keeps four of the six: index 3000 is accepted, while 0 and -1
    // are not.
    EXPECT_EQ(board.InputList->size(), 4u);
    EXPECT_TRUE(board.Get(3000, &point));
    EXPECT_FALSE(board.Get(0, &point));
    EXPECT_FALSE(board.Get(-1, &point));

    GeneralPurposeInputType rejected; // stays with the caller
    rejected.Index = 0;
    // Index 0 is refused, so Add returns false.
    EXPECT_FALSE(limited.Add(&rejected));
}

TEST(PointLists, EmptyListsWriteNothingAndGetReturnsTheFirstOfAnIndex)
{
    OutputListType list(true, 0);
    // An empty list writes no Outputs element, so the root stays empty.
    EXPECT_EQ(written(list), "<E/>");
    parse_into(
        list,
        outputs("<Output xsi:type=\"AuxiliaryOutputType\"><Index>5</Index><Label>first</Label></Output>"
                "<Output xsi:type=\"AuxiliaryOutputType\"><Index>5</Index><Label>second</Label></Output>"));
    BaseOutputType* point = nullptr;
    ASSERT_TRUE(list.Get(5, &point));
    // Two points share index 5, and Get returns the one read first.
    EXPECT_EQ(point->Label, "first");
    // No point has index 6, so Get returns false.
    EXPECT_FALSE(list.Get(6, &point));
}
