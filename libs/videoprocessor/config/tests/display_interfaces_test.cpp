// Display interfaces: the three kinds, the control board's settings, points
// and diagnostics, and the list's merge, copy and renumbering operations.

#include "config/display_interfaces.h"
#include "test_support.h"
#include "xml/document.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using VpCfg::CDisplayInterfaceList;

// Tests the display interface list: writing and reading the three interface kinds, the control
// board's settings with its points and diagnostics, and the list's load, merge, insert, renumber,
// address and remove operations. Small builders assemble the document text: interfaces wraps the
// body in the root with the xsi namespace declared, di makes one numbered interface of a given
// xsi:type, and board puts a single control board at number 0. board_of reaches that board again
// after a load. The ClusterList fixture loads three cluster controllers with addresses 1 to 3 and
// clears the flags, and numbers() reads back each item's Number to show renumbering.
std::string interfaces(const std::string& body)
{
    return std::string("<DisplayInterfaces xmlns:xsi=\"") + vpxml::kXsiUri + "\">" + body +
           "</DisplayInterfaces>";
}

// number becomes the attribute and type the xsi:type that picks which interface class is created.
std::string di(unsigned number, const char* type, const std::string& body = "")
{
    return "<DisplayInterface number=\"" + std::to_string(number) + "\" xsi:type=\"" + type + "\">" + body +
           "</DisplayInterface>";
}

std::string board(const std::string& body)
{
    return interfaces(di(0, "KeldarControlBoardType", body));
}

// Reference dynamic_cast throws std::bad_cast if item 0 is not a control board, so a wrong kind
// fails the test at once.
VpCfg::CKeldarControlBoardDisplayInterface& board_of(const CDisplayInterfaceList& list)
{
    return dynamic_cast<VpCfg::CKeldarControlBoardDisplayInterface&>(*list[0]);
}

// The board-only part of a default board's written body; it follows kBaseDefaults in the expected
// text.
const char* const kBoardDefaults = "    <ModuleMatrix>\n"
                                   "      <Height>16</Height>\n"
                                   "      <Width>16</Width>\n"
                                   "    </ModuleMatrix>\n"
                                   "    <Baud>4</Baud>\n"
                                   "    <BankSwap>5</BankSwap>\n"
                                   "    <ColorTechnology>RGB</ColorTechnology>\n"
                                   "    <BitsPerColor>5</BitsPerColor>\n"
                                   "    <AutoAdjustVoltage>true</AutoAdjustVoltage>\n"
                                   "    <ExtendedAddressingHint>false</ExtendedAddressingHint>\n"
                                   "    <BlankTimeout>PT10.00S</BlankTimeout>\n";

// The part of the body every kind writes when nothing is set.
const char* const kBaseDefaults =
    "    <Address>0</Address>\n    <Sensors/>\n    <SignNumber>1</SignNumber>\n";

TEST(DisplayInterfaces, KindsWriteTheirDefaultsAndValues)
{
    // The cluster controller is given Address 65537 and then 9, and is written with the one value
    // 1, which is 65537 − 65536.
    vpcfg_test::check_read_write<CDisplayInterfaceList>(
        "DisplayInterfaces",
        {
            {"three kinds",
             interfaces(di(0, "VessixRouterType") + di(1, "KeldarControlBoardType") +
                        di(2, "ClusterControllerType", "<Address>65537</Address><Address>9</Address>")),
             "  <DisplayInterface number=\"0\" xsi:type=\"VessixRouterType\">\n" +
                 std::string(kBaseDefaults) +
                 "  </DisplayInterface>\n"
                 "  <DisplayInterface number=\"1\" xsi:type=\"KeldarControlBoardType\">\n" +
                 kBaseDefaults + kBoardDefaults +
                 "  </DisplayInterface>\n"
                 "  <DisplayInterface number=\"2\" xsi:type=\"ClusterControllerType\">\n"
                 "    <Address>1</Address>\n    <Sensors/>\n    <SignNumber>1</SignNumber>\n"
                 "  </DisplayInterface>\n"},
            {"control board with everything",
             board(
                 "<SignNumber>-1</SignNumber><Sensors><Sensor number=\"1\" xsi:type=\"CANDoorSensorType\"/>"
                 "</Sensors><BlankTimeout>PT1M1.5S</BlankTimeout><Baud>9</Baud><ColorTechnology>RA"
                 "</ColorTechnology><AutoAdjustVoltage>false</AutoAdjustVoltage><ExtendedAddressingHint>true"
                 "</ExtendedAddressingHint><ModuleMatrix><Width>8</Width></ModuleMatrix>"
                 "<RealTimeDiagnostics><Failures>Short</Failures><RespondOnErrorOnly>true</"
                 "RespondOnErrorOnly>"
                 "</RealTimeDiagnostics><Outputs><Output xsi:type=\"HeaterOutputType\"><Index>3</Index>"
                 "</Output></Outputs><Inputs><Input xsi:type=\"DoorSensorInputType\"/></Inputs>"),
             "  <DisplayInterface number=\"0\" xsi:type=\"KeldarControlBoardType\">\n"
             "    <Address>0</Address>\n"
             "    <Sensors>\n"
             "      <Sensor number=\"1\" xsi:type=\"CANDoorSensorType\">\n"
             "        <Address>1</Address>\n"
             "        <Face>0</Face>\n"
             "        <Bus>0</Bus>\n"
             "      </Sensor>\n"
             "    </Sensors>\n"
             "    <SignNumber>4294967295</SignNumber>\n"
             "    <Inputs>\n"
             "      <Input xsi:type=\"DoorSensorInputType\">\n"
             "        <Index>1</Index>\n"
             "        <Active>Low</Active>\n"
             "        <Label/>\n"
             "      </Input>\n"
             "    </Inputs>\n"
             "    <Outputs>\n"
             "      <Output xsi:type=\"HeaterOutputType\">\n"
             "        <Enabled>false</Enabled>\n"
             "        <Index>3</Index>\n"
             "        <Label/>\n"
             "      </Output>\n"
             "    </Outputs>\n"
             "    <ModuleMatrix>\n"
             "      <Height>16</Height>\n"
             "      <Width>8</Width>\n"
             "    </ModuleMatrix>\n"
             "    <Baud>9</Baud>\n"
             "    <BankSwap>5</BankSwap>\n"
             "    <ColorTechnology>RA</ColorTechnology>\n"
             "    <BitsPerColor>5</BitsPerColor>\n"
             "    <AutoAdjustVoltage>false</AutoAdjustVoltage>\n"
             "    <ExtendedAddressingHint>true</ExtendedAddressingHint>\n"
             "    <RealTimeDiagnostics>\n"
             "      <Failures>Short</Failures>\n"
             "      <Strings>AllStrings</Strings>\n"
             "      <RespondOnErrorOnly>true</RespondOnErrorOnly>\n"
             "    </RealTimeDiagnostics>\n"
             "    <BlankTimeout>PT1M1.50S</BlankTimeout>\n"
             "  </DisplayInterface>\n",
             // A board read with points reports its lists as refilled.
             false},
        });
}

TEST(DisplayInterfaces, ControlBoardEmptyAndAbsentSettings)
{
    CDisplayInterfaceList list;
    // PT2S is stored as 2000, which the later check uses.
    ASSERT_EQ(
        vpcfg_test::load(list, board("<Baud>7</Baud><BankSwap>8</BankSwap><BitsPerColor>2</BitsPerColor>"
                                     "<AutoAdjustVoltage>false</AutoAdjustVoltage><ColorTechnology>Mono"
                                     "</ColorTechnology><ExtendedAddressingHint>true</ExtendedAddressingHint>"
                                     "<BlankTimeout>PT2S</BlankTimeout>")),
        0);
    auto& b = board_of(list);
    // Absent elements keep their values.
    ASSERT_EQ(vpcfg_test::load(list, board("")), 0);
    EXPECT_EQ(b.Baud, 7);
    // ColorTechnology 0 is what the word Mono was read as.
    EXPECT_EQ(b.ColorTechnology, 0);
    // Empty elements reset to the defaults, except the blank time-out.
    ASSERT_EQ(
        vpcfg_test::load(list, board("<Baud/><BankSwap/><BitsPerColor/><AutoAdjustVoltage/><ColorTechnology/>"
                                     "<ExtendedAddressingHint/><BlankTimeout/>")),
        0);
    // Each empty element takes its default. ColorTechnology's default of 3 is written as RGB in
    // kBoardDefaults. BlankTimeout is the exception and keeps 2000.
    EXPECT_EQ(b.Baud, 4);
    EXPECT_EQ(b.BankSwap, 5);
    EXPECT_EQ(b.BitsPerColor, 5);
    EXPECT_EQ(b.AutoAdjustVoltage, 1);
    EXPECT_EQ(b.ColorTechnology, 3);
    EXPECT_EQ(b.ExtendedAddressingHint, 0);
    EXPECT_EQ(b.BlankTimeout, 2000u);
    // Unknown words leave the value.
    b.ClearChangeFlag();
    // "rgb" is the wrong case and "1" is not a boolean word, so neither value moves and no flag is
    // set.
    ASSERT_EQ(vpcfg_test::load(list, board("<ColorTechnology>rgb</ColorTechnology><AutoAdjustVoltage>1"
                                           "</AutoAdjustVoltage>")),
              0);
    EXPECT_EQ(b.ColorTechnology, 3);
    EXPECT_EQ(b.AutoAdjustVoltage, 1);
    EXPECT_FALSE(b.IsChanged());
}

TEST(DisplayInterfaces, ModuleMatrixAndDiagnostics)
{
    CDisplayInterfaceList list;
    // An empty RealTimeDiagnostics element creates the diagnostics with Failures 0, Strings 3 and
    // RespondOnErrorOnly 0.
    ASSERT_EQ(vpcfg_test::load(list, board("<ModuleMatrix><Height>8</Height><Width>4</Width></ModuleMatrix>"
                                           "<RealTimeDiagnostics/>")),
              0);
    auto& b = board_of(list);
    ASSERT_TRUE(b.Diagnostics);
    EXPECT_EQ(b.Diagnostics->Failures, 0);
    EXPECT_EQ(b.Diagnostics->Strings, 3);
    EXPECT_EQ(b.Diagnostics->RespondOnErrorOnly, 0);
    EXPECT_EQ(b.ModuleMatrixHeight, 8);
    b.ClearChangeFlag();

    // An empty ModuleMatrix resets both sides to 16. A board element that holds no
    // RealTimeDiagnostics destroys the diagnostics object, and each change flags the board.
    ASSERT_EQ(vpcfg_test::load(list, board("<ModuleMatrix/>")), 0);
    EXPECT_EQ(b.ModuleMatrixHeight, 16);
    EXPECT_EQ(b.ModuleMatrixWidth, 16);
    EXPECT_FALSE(b.Diagnostics) << "a board element without diagnostics removes them";
    EXPECT_EQ(b.ChangeFlags, VpCfg::kAllChanged);

    // Once one side of the matrix is unset, no ModuleMatrix element is written at all.
    b.ModuleMatrixWidth.reset();
    EXPECT_EQ(vpcfg_test::text_of(list).find("ModuleMatrix"), std::string::npos);
}

TEST(DisplayInterfaces, BoardMergeFollowsTheOther)
{
    CDisplayInterfaceList live;
    ASSERT_EQ(vpcfg_test::load(live, board("")), 0);
    live.ClearChangeFlag();
    CDisplayInterfaceList source;
    // The source has diagnostics with Strings StringTwo, read back as 1, and has its matrix Height
    // and Baud unset after loading.
    ASSERT_EQ(vpcfg_test::load(source, board("<RealTimeDiagnostics><Strings>StringTwo</Strings>"
                                             "</RealTimeDiagnostics>")),
              0);
    board_of(source).ModuleMatrixHeight.reset();
    board_of(source).Baud.reset();
    // The merge copies absence as well as values. Width disappears in live even though only Height
    // was unset in the source, and the written texts then match.
    live += source;
    auto& b = board_of(live);
    EXPECT_EQ(b.ChangeFlags, VpCfg::kAllChanged);
    EXPECT_FALSE(b.ModuleMatrixWidth) << "a half matrix removes both";
    EXPECT_FALSE(b.Baud);
    ASSERT_TRUE(b.Diagnostics);
    EXPECT_EQ(b.Diagnostics->Strings, 1);
    EXPECT_EQ(vpcfg_test::text_of(live), vpcfg_test::text_of(source));
    live.ClearChangeFlag();
    // With both sides equal, a repeated merge records nothing.
    live += source;
    EXPECT_FALSE(live.IsChanged());
}

class ClusterList : public testing::Test
{
protected:
    // Three cluster controllers numbered 0 to 2 with addresses 1 to 3. Each fixture test starts
    // from this list with its flags cleared.
    const std::string three = interfaces(di(0, "ClusterControllerType", "<Address>1</Address>") +
                                         di(1, "ClusterControllerType", "<Address>2</Address>") +
                                         di(2, "ClusterControllerType", "<Address>3</Address>"));
    void SetUp() override
    {
        ASSERT_EQ(vpcfg_test::load(list, three), 0);
        list.ClearChangeFlag();
    }
    std::vector<unsigned> numbers() const
    {
        std::vector<unsigned> result;
        // Stops at the first index whose item is nullptr; indexing past the end yields nullptr
        // here.
        for (unsigned i = 0; list[i] != nullptr; ++i)
            result.push_back(list[i]->Number);
        return result;
    }
    CDisplayInterfaceList list;
};

TEST_F(ClusterList, SameTextNoChangeMissingItemDeletedKindChangeRemade)
{
    ASSERT_EQ(vpcfg_test::load(list, three), 0);
    EXPECT_FALSE(list.IsChanged());

    // The item pointer is kept, to show that dropping the last item does not remake the items
    // before it.
    VpCfg::CDisplayInterface* second = list[1];
    ASSERT_EQ(vpcfg_test::load(list, interfaces(di(0, "ClusterControllerType", "<Address>1</Address>") +
                                                di(1, "ClusterControllerType", "<Address>2</Address>"))),
              0);
    EXPECT_EQ(list.size(), 2u);
    EXPECT_EQ(list[1], second);
    EXPECT_EQ(list.ChangeFlags, VpCfg::kAllChanged);

    // Item 1 changes kind, so it is replaced by a new object of the new kind while the list size
    // stays 2.
    ASSERT_EQ(vpcfg_test::load(list, interfaces(di(0, "ClusterControllerType", "<Address>1</Address>") +
                                                di(1, "VessixRouterType", "<Address>2</Address>"))),
              0);
    EXPECT_EQ(list.size(), 2u);
    EXPECT_EQ(list[1]->GetType(), VpCfg::VessixRouter);
}

TEST_F(ClusterList, MergeEqualSetsNothingOtherKindsRebuild)
{
    CDisplayInterfaceList equal;
    ASSERT_EQ(vpcfg_test::load(equal, three), 0);
    VpCfg::CDisplayInterface* first = list[0];
    // An equal list leaves both the flags and the item objects untouched.
    list += equal;
    EXPECT_FALSE(list.IsChanged());
    EXPECT_EQ(list[0], first);

    CDisplayInterfaceList mixed;
    ASSERT_EQ(vpcfg_test::load(mixed, interfaces(di(0, "ClusterControllerType") + di(1, "VessixRouterType") +
                                                 di(2, "ClusterControllerType"))),
              0);
    // A kind mismatch at index 1 makes the merge rebuild; afterwards the text matches the source
    // exactly.
    list += mixed;
    EXPECT_EQ(list.ChangeFlags, VpCfg::kAllChanged);
    EXPECT_EQ(list[1]->GetType(), VpCfg::VessixRouter);
    EXPECT_EQ(vpcfg_test::text_of(list), vpcfg_test::text_of(mixed));
}

TEST_F(ClusterList, InsertEnumerateRemoveChangeAddress)
{
    // Insert is given a new item at position 5, past the end of a three-item list, and returns 4.
    // It is expected to take the pointer, which is never deleted here. Afterwards numbers run 0 to
    // 3, and the addresses follow them too: item 0, loaded with address 1, now has 0.
    EXPECT_EQ(list.Insert(5, new VpCfg::ClusterControllerDisplayInterface), 4);
    EXPECT_EQ(numbers(), (std::vector<unsigned>{0, 1, 2, 3}));
    EXPECT_EQ(*list[3]->Address, 3);
    EXPECT_EQ(*list[0]->Address, 0);

    list.ClearChangeFlag();
    // Enumerate(-1) returns 4. Numbers are already in order, so no item is flagged, yet the list
    // itself is.
    EXPECT_EQ(list.Enumerate(-1), 4);
    EXPECT_FALSE(list[0]->IsChanged());
    EXPECT_EQ(list.ChangeFlags, VpCfg::kAllChanged);

    list.ClearChangeFlag();
    // Setting item 2 to the address it already has returns true and flags the list but not the
    // item.
    EXPECT_TRUE(list.ChangeAddress(2, 2));
    EXPECT_FALSE(list[2]->IsChanged());
    EXPECT_EQ(list.ChangeFlags, VpCfg::kAllChanged);
    EXPECT_TRUE(list.ChangeAddress(2, 7));
    // FindAddress matches on both the address and the kind, so the same address under VessixRouter
    // finds nothing.
    EXPECT_EQ(list.FindAddress(7, VpCfg::ClusterController), list[2]);
    EXPECT_EQ(list.FindAddress(7, VpCfg::VessixRouter), nullptr);
    // Index 40 lies past the end, so ChangeAddress returns false.
    EXPECT_FALSE(list.ChangeAddress(40, 1));
    // An item with no address is never found by address.
    list[3]->Address.reset();
    EXPECT_EQ(list.FindAddress(3, VpCfg::ClusterController), nullptr);

    // No item has number 7, so nothing is removed. Removing by address 7 does find item 2.
    list.Remove(7u);
    EXPECT_EQ(list.size(), 4u);
    list.RemoveByAddress(7, VpCfg::ClusterController);
    EXPECT_EQ(list.size(), 3u);
    list.Remove(0u, VpCfg::ClusterController);
    EXPECT_EQ(list.size(), 2u);
    // Remove on an empty list does nothing.
    list.Clear();
    list.Remove(0u);
    EXPECT_EQ(list.size(), 0u);
}

TEST(DisplayInterfaces, BoardReadWithPointsReportsItsLists)
{
    CDisplayInterfaceList list;
    const std::string text = board("<Inputs><Input xsi:type=\"DoorSensorInputType\"/></Inputs>");
    // A single door sensor input gives the board a non-empty points list.
    ASSERT_EQ(vpcfg_test::load(list, text), 0);
    list.ClearChangeFlag();
    EXPECT_FALSE(list.IsChanged());
    // Reloading the same text reports a change. The list's and the board's own flags stay 0, so
    // the change sits below them in the refilled points lists.
    ASSERT_EQ(vpcfg_test::load(list, text), 0);
    EXPECT_TRUE(list.IsChanged());
    EXPECT_EQ(list.ChangeFlags, 0u);
    EXPECT_EQ(board_of(list).ChangeFlags, 0u);
}

} // namespace
