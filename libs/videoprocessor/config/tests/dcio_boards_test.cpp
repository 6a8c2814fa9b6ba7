// DCIO boards and the cabinet fan control in a sensor list: port
// configuration and list limits, fan items, the offset and the thermal trip,
// and copies and merges through the list.

#include "config/dcio_boards.h"
#include "test_support.h"
#include "xml/document.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using vpcfg_test::load;
using vpcfg_test::text_of;

// Wraps a body in a Sensors element that declares the xsi namespace, so the xsi:type attributes
// inside it can name the sensor and point kinds.
std::string sensors(const std::string& body)
{
    return std::string("<Sensors xmlns:xsi=\"") + vpxml::kXsiUri + "\">" + body + "</Sensors>";
}

// Builds one list element holding one item per index from first to last inclusive, each with its
// xsi:type and an Index child; for example, ("Inputs", "Input", T, 1, 3) gives three Input items
// with Index 1, 2 and 3, and first greater than last gives an empty list.
std::string points(const char* list, const char* item, const char* type, int first, int last)
{
    std::string body = std::string("<") + list + ">";
    for (int i = first; i <= last; ++i)
        body += std::string("<") + item + " xsi:type='" + type + "'><Index>" + std::to_string(i) +
                "</Index></" + item + ">";
    return body + "</" + list + ">";
}

// Sensor number 1 is a sixteen-input board with the given PortConfig word, a given count of
// general-purpose inputs and a given count of intake-fan outputs.
std::string board16(const char* config, int inputs, int outputs)
{
    return sensors("<Sensor number='1' xsi:type='CANSixteenInputDCIODeviceType'><PortConfig>" +
                   std::string(config) + "</PortConfig>" +
                   points("Inputs", "Input", "GeneralPurposeInputType", 1, inputs) +
                   points("Outputs", "Output", "IntakeFanOutputType", 1, outputs) + "</Sensor>");
}

TEST(DcioBoards, PortConfigSetsTheListLimits)
{
    VpCfg::CSensorList list;
    // Sixteen inputs and eleven outputs are given; with the ports as outputs, all eleven outputs
    // are kept.
    ASSERT_EQ(load(list, board16("Outputs", 16, 11)), 0);
    auto* board = dynamic_cast<VpCfg::CCANDcio16in3out8cfg*>(list[0]);
    ASSERT_NE(board, nullptr);
    EXPECT_EQ(board->PortConfig, VpCfg::PortsAreOutputs);
    EXPECT_EQ(board->Outputs->size(), 11u);

    // Back to inputs: every input stays, outputs beyond 3 go.
    board->ClearChangeFlag();
    // Switching to inputs keeps all sixteen inputs but cuts the outputs to three, and the board's
    // own ChangeFlags stay at 0.
    board->SetPortConfig(VpCfg::PortsAreInputs);
    EXPECT_EQ(board->Inputs->size(), 16u);
    EXPECT_EQ(board->Outputs->size(), 3u);
    EXPECT_EQ(board->ChangeFlags, 0u);
    EXPECT_TRUE(board->IsChanged()); // the moved points mark the lists

    VpCfg::CSensorList inputs;
    ASSERT_EQ(load(inputs, board16("Inputs", 16, 11)), 0);
    // The same text read with PortConfig Inputs also keeps only three of the eleven outputs, so
    // the limit holds while reading and not only when switching.
    EXPECT_EQ(
        static_cast<VpCfg::CCANDcio*>(dynamic_cast<VpCfg::CCANDcio16in3out8cfg*>(inputs[0]))->Outputs->size(),
        3u);

    // A word in the wrong case changes nothing.
    board->ClearChangeFlag();
    auto doc = vpcfg_test::parse("<Sensor><PortConfig>outputs</PortConfig></Sensor>");
    // Parse is called on the board directly, with no list around it.
    board->Parse(xmlDocGetRootElement(doc.get()));
    EXPECT_EQ(board->PortConfig, VpCfg::PortsAreInputs);

    VpCfg::CSensorList fresh;
    vpcfg_test::expect_round_trip(list, fresh);
}

TEST(DcioBoards, TwoInputBoardAndFanItems)
{
    VpCfg::CSensorList list;
    // The two-input board is given three door inputs and keeps two; the fan board's FanRpm 0 and 1
    // share Index 4, so only two fan items remain.
    ASSERT_EQ(load(list, sensors("<Sensor number='1' xsi:type='CANTwoInputDCIODeviceType'>" +
                                 points("Inputs", "Input", "DoorSensorInputType", 1, 3) +
                                 "</Sensor>"
                                 "<Sensor number='2' xsi:type='CANIOandFanRpmDeviceType'><FanRpms>"
                                 "<FanRpm number='0'><Index>4</Index></FanRpm>"
                                 "<FanRpm number='1'><Index>4</Index></FanRpm>"
                                 "<FanRpm number='2'><Index>5</Index></FanRpm></FanRpms></Sensor>")),
              0);
    ASSERT_EQ(list.size(), 2u);
    EXPECT_EQ(dynamic_cast<VpCfg::CCANDcio*>(list[0])->Inputs->size(), 2u);
    auto* fans = dynamic_cast<VpCfg::CCANDcioAndFanRpm*>(list[1]);
    ASSERT_NE(fans, nullptr);
    ASSERT_EQ(fans->FanRpms.size(), 2u);
    EXPECT_EQ(fans->FanRpms[0]->Number, 0u); // the first of a repeated Index stays
    // The written text puts each FanRpm with its number attribute before its Index, indented two
    // spaces per level.
    EXPECT_NE(text_of(list).find("<FanRpms>\n      <FanRpm number=\"0\">\n        <Index>4</Index>"),
              std::string::npos);

    fans->ClearChangeFlag();
    EXPECT_FALSE(fans->IsChanged());
    auto doc = vpcfg_test::parse("<Sensor/>");
    // An element without FanRpms clears the fan items, and the written text then has no FanRpms
    // element at all.
    fans->Parse(xmlDocGetRootElement(doc.get()));
    EXPECT_EQ(fans->FanRpms.size(), 0u);
    EXPECT_EQ(text_of(*fans).find("FanRpms"), std::string::npos);

    // A copy of the list keeps the kinds and their content.
    VpCfg::CSensorList copy;
    // CopyFrom must recreate each sensor with its own kind, or the xsi:type and kind-specific
    // content in the text would differ.
    copy.CopyFrom(list);
    EXPECT_EQ(text_of(copy), text_of(list));
}

TEST(DcioBoards, CabinetFanControl)
{
    VpCfg::COnboardCabinetFanControlSensor fan;
    // A default fan control writes Offset with two decimals and a thermal trip of High 50 and Low
    // 40.
    EXPECT_NE(text_of(fan).find("<Offset>0.00</Offset>\n  <ThermalTripCelsius>\n    <High>50</High>\n"
                                "    <Low>40</Low>\n  </ThermalTripCelsius>"),
              std::string::npos);

    VpCfg::CSensorList list;
    ASSERT_EQ(load(list, sensors("<Sensor number='0' xsi:type='OnboardCabinetFanControlType'>"
                                 "<Offset>1.5</Offset></Sensor>")),
              0);
    auto* sensor = dynamic_cast<VpCfg::COnboardCabinetFanControlSensor*>(list[0]);
    ASSERT_NE(sensor, nullptr);
    EXPECT_EQ(sensor->Offset, std::optional<float>(1.5f));
    list.ClearChangeFlag();
    // An empty Offset element clears the optional, and a ThermalTripCelsius holding only Low sets
    // Low to 30.
    ASSERT_EQ(load(list, sensors("<Sensor number='0' xsi:type='OnboardCabinetFanControlType'><Offset/>"
                                 "<ThermalTripCelsius><Low>30</Low></ThermalTripCelsius></Sensor>")),
              0);
    EXPECT_FALSE(sensor->Offset.has_value());
    EXPECT_EQ(sensor->ThermalTripCelsius.Low, 30);
    EXPECT_TRUE(sensor->IsChanged());
    // An offset with no value writes no Offset element.
    EXPECT_EQ(text_of(list).find("<Offset>"), std::string::npos);
    sensor->ClearChangeFlag();
    EXPECT_FALSE(sensor->IsChanged());

    // Merging follows the other sensor's offset.
    VpCfg::COnboardCabinetFanControlSensor other;
    *sensor += other;
    // The other sensor's default offset of 0.0 fills the cleared optional, and High is 50 after
    // the merge.
    EXPECT_EQ(sensor->Offset, std::optional<float>(0.0f));
    EXPECT_EQ(sensor->ThermalTripCelsius.High, 50);
}

} // namespace
