// Sensor list and CAN sensors: kinds by "xsi:type", optional face and bus,
// the kinds' own values, merge by kind and position, search by address.

#include "config/sensors.h"
#include "test_support.h"
#include "xml/document.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// Wraps the sensor elements in a Sensors root that declares the xsi prefix used by their type
// attributes.
std::string sensors(const std::string& body)
{
    return std::string("<Sensors xmlns:xsi=\"") + vpxml::kXsiUri + "\">" + body + "</Sensors>";
}

std::string sensor(unsigned number, const char* type, const std::string& body = "")
{
    return "<Sensor number=\"" + std::to_string(number) + "\" xsi:type=\"" + type + "\">" + body +
           "</Sensor>";
}

// This is the expected written form of one sensor: indented two spaces, with its children given
// already indented by four.
std::string written_sensor(unsigned number, const char* type, const std::string& body)
{
    return "  <Sensor number=\"" + std::to_string(number) + "\" xsi:type=\"" + type + "\">\n" + body +
           "  </Sensor>\n";
}

// These are the fields every CAN sensor writes when the text gives none: Address 1, Face 0, Bus 0.
const char* const kCanDefaults = "    <Address>1</Address>\n    <Face>0</Face>\n    <Bus>0</Bus>\n";

TEST(Sensors, EveryKindReadsAndWritesItsDefaults)
{
    // Each kind lists its type name, the enum value GetType must return, and the written lines of
    // its own fields beyond the shared CAN ones.
    struct Kind
    {
        const char* type;
        VpCfg::SensorType value;
        std::string own;
    } kinds[] = {
        {"CANTempSensorType", VpCfg::CANTempSensor, "    <Offset>0.00</Offset>\n"},
        {"CANLightSensorType", VpCfg::CANLightSensor, ""},
        {"CANLightLuxSensorType", VpCfg::CANLightLuxSensor, ""},
        {"CANMultiDirectionalSensorType", VpCfg::CANMultiDirectionalSensor,
         "    <ContrastScalar>50</ContrastScalar>\n"},
        {"CANDoorSensorType", VpCfg::CANDoorSensor, ""},
        {"CANHumiditySensorType", VpCfg::CANHumiditySensor, ""},
        {"CANFanRpmType", VpCfg::CANFanRpm, ""},
        {"CANAirflowSensorType", VpCfg::CANAirflowSensor, "    <PressureThreshold>0</PressureThreshold>\n"},
        {"CANIsolationBoardType", VpCfg::CANIsolationBoard, ""},
        {"CANLowVoltageDistributionBoardType", VpCfg::CANLowVoltageDistributionBoard, ""},
        {"CANPowerSupplyRedundancyBoardType", VpCfg::CANPowerSupplyRedundancyBoard,
         "    <PowerSupplyCount>0</PowerSupplyCount>\n"},
    };
    std::vector<vpcfg_test::ReadWriteCase> cases;
    for (const Kind& kind : kinds) {
        // An empty sensor element of each kind must be written back as the shared defaults
        // followed by that kind's own defaults.
        cases.push_back({kind.type, sensors(sensor(4, kind.type)),
                         written_sensor(4, kind.type, kCanDefaults + kind.own)});
        VpCfg::CSensorList list;
        ASSERT_EQ(vpcfg_test::load(list, sensors(sensor(4, kind.type))), 0);
        ASSERT_NE(list[0], nullptr);
        EXPECT_EQ(list[0]->GetType(), kind.value);
        // A sensor read without Face gets Face 0 and is marked changed, as the MissingFace test
        // also shows.
        EXPECT_TRUE(list[0]->IsChanged()) << "a new CAN sensor starts changed";
    }
    vpcfg_test::check_read_write<VpCfg::CSensorList>("Sensors", cases);
}

TEST(Sensors, OwnValuesAndTheirWidths)
{
    // For the repeated elements, Address keeps the later 12, while Face keeps the first, -2, which
    // is written as the unsigned 4294967294. The narrow fields wrap: ContrastScalar 300 - 256 =
    // 44, PressureThreshold 70000 - 65536 = 4464, and PowerSupplyCount 257 - 256 = 1. An empty Bus
    // element is written as 0, and Offset is written with two decimals.
    vpcfg_test::check_read_write<VpCfg::CSensorList>(
        "Sensors",
        {
            {"values",
             sensors(
                 sensor(1, "CANMultiDirectionalSensorType",
                        "<Address>9</Address><Address>12</Address><Face>-2</Face><Face>5</Face>"
                        "<ContrastScalar>300</ContrastScalar>") +
                 sensor(2, "CANAirflowSensorType", "<PressureThreshold>70000</PressureThreshold><Bus/>") +
                 sensor(3, "CANPowerSupplyRedundancyBoardType", "<PowerSupplyCount>257</PowerSupplyCount>") +
                 sensor(4, "CANTempSensorType", "<Offset>1.234</Offset>")),
             written_sensor(1, "CANMultiDirectionalSensorType",
                            "    <Address>12</Address>\n    <Face>4294967294</Face>\n    <Bus>0</Bus>\n"
                            "    <ContrastScalar>44</ContrastScalar>\n") +
                 written_sensor(2, "CANAirflowSensorType",
                                std::string(kCanDefaults) +
                                    "    <PressureThreshold>4464</PressureThreshold>\n") +
                 written_sensor(3, "CANPowerSupplyRedundancyBoardType",
                                std::string(kCanDefaults) + "    <PowerSupplyCount>1</PowerSupplyCount>\n") +
                 written_sensor(4, "CANTempSensorType",
                                std::string(kCanDefaults) + "    <Offset>1.23</Offset>\n"),
             false /* 1.234 is written as 1.23 */},
        });
}

class SensorList : public testing::Test
{
protected:
    void SetUp() override
    {
        // The fixture holds a temperature sensor with Face 7 and no Bus element, a lux sensor on
        // bus 2, and a power supply board. Flags are cleared afterwards so that each test sees
        // only its own changes.
        ASSERT_EQ(vpcfg_test::load(list, sensors(sensor(0, "CANTempSensorType", "<Face>7</Face>") +
                                                 sensor(1, "CANLightLuxSensorType", "<Bus>2</Bus>") +
                                                 sensor(2, "CANPowerSupplyRedundancyBoardType"))),
                  0);
        list.ClearChangeFlag();
    }
    // can() casts a slot to the CAN base class by reference; a slot of another class makes the
    // cast throw.
    VpCfg::CCANSensor& can(unsigned index) { return dynamic_cast<VpCfg::CCANSensor&>(*list[index]); }
    VpCfg::CSensorList list;
};

TEST_F(SensorList, MissingFaceBecomesZeroAndMarksTheSensor)
{
    // Only sensor 0 differs from the fixture: it has no Face.
    ASSERT_EQ(vpcfg_test::load(list, sensors(sensor(0, "CANTempSensorType") +
                                             sensor(1, "CANLightLuxSensorType", "<Bus>2</Bus>") +
                                             sensor(2, "CANPowerSupplyRedundancyBoardType"))),
              0);
    EXPECT_EQ(can(0).Face, 0);
    // Losing the Face resets it to 0 and marks every flag of that sensor. Its neighbours, and the
    // list itself, whose kinds and positions did not change, stay unmarked.
    EXPECT_EQ(can(0).ChangeFlags, VpCfg::kAllChanged);
    EXPECT_FALSE(list[1]->IsChanged());
    EXPECT_EQ(list.ChangeFlags, 0u);
}

TEST_F(SensorList, PowerSupplyCountAloneSetsNoBit)
{
    ASSERT_EQ(vpcfg_test::load(list, sensors(sensor(0, "CANTempSensorType", "<Face>7</Face>") +
                                             sensor(1, "CANLightLuxSensorType", "<Bus>2</Bus>") +
                                             sensor(2, "CANPowerSupplyRedundancyBoardType",
                                                    "<PowerSupplyCount>9</PowerSupplyCount>"))),
              0);
    // PowerSupplyCount changes from 0 to 9 yet sets no change bit anywhere in the list.
    EXPECT_EQ(dynamic_cast<VpCfg::CCANPsrbSensor&>(*list[2]).PowerSupplyCount, 9u);
    EXPECT_FALSE(list.IsChanged());
}

TEST_F(SensorList, UnusableElementsAreSkippedAndTheirItemsDeleted)
{
    // Five elements are dropped: one without a type, the InvalidSensorType one, an unknown type,
    // and an element not named Sensor. This leaves only the lux sensor, and the list counts as
    // rebuilt.
    ASSERT_EQ(vpcfg_test::load(list, sensors("<Sensor number=\"0\"/>" + sensor(1, "InvalidSensorType") +
                                             sensor(2, "NoSuchType") + sensor(1, "CANLightLuxSensorType") +
                                             "<Other number=\"2\" xsi:type=\"CANTempSensorType\"/>")),
              0);
    ASSERT_EQ(list.size(), 1u);
    EXPECT_EQ(list[0]->GetType(), VpCfg::CANLightLuxSensor);
    EXPECT_EQ(list.ChangeFlags, VpCfg::kAllChanged);
}

TEST(Sensors, TypeCountsWhateverItsPrefix)
{
    // "xsi" undeclared, another prefix, or none: the attribute's local name
    // "type" picks the kind.
    VpCfg::CSensorList list;
    ASSERT_EQ(vpcfg_test::load(list, "<Sensors><Sensor number=\"1\" xsi:type=\"CANTempSensorType\"/>"
                                     "<Sensor number=\"2\" x:type=\"CANDoorSensorType\"/>"
                                     "<Sensor number=\"3\" type=\"CANFanRpmType\"/></Sensors>"),
              0);
    ASSERT_EQ(list.size(), 3u);
    EXPECT_EQ(list[0]->GetType(), VpCfg::CANTempSensor);
    EXPECT_EQ(list[1]->GetType(), VpCfg::CANDoorSensor);
    EXPECT_EQ(list[2]->GetType(), VpCfg::CANFanRpm);
    EXPECT_EQ(list[2]->Number, 3u);
}

TEST_F(SensorList, SameNumberTwoKindsGivesTwoItemsSameKindOne)
{
    VpCfg::CSensorList fresh;
    // A second sensor with number 5 of a different kind becomes a second item. A later one of the
    // same kind replaces the first in its place, which is why item 0 carries Address 4.
    ASSERT_EQ(vpcfg_test::load(fresh, sensors(sensor(5, "CANTempSensorType", "<Address>3</Address>") +
                                              sensor(5, "CANDoorSensorType") +
                                              sensor(5, "CANTempSensorType", "<Address>4</Address>"))),
              0);
    ASSERT_EQ(fresh.size(), 2u);
    EXPECT_EQ(dynamic_cast<VpCfg::CCANSensor&>(*fresh[0]).Address, 4u);
    // Find needs both number and kind to match, so number 5 with a kind the list does not hold
    // gives null.
    EXPECT_EQ(fresh.Find(5, VpCfg::CANDoorSensor), fresh[1]);
    EXPECT_EQ(fresh.Find(5, VpCfg::CANLightSensor), nullptr);
}

TEST_F(SensorList, MergeSameKindsKeepsObjectsOtherOrderRebuilds)
{
    VpCfg::CSensor* first = list[0];
    VpCfg::CSensorList other;
    ASSERT_EQ(vpcfg_test::load(other, sensors(sensor(0, "CANTempSensorType", "<Face>7</Face>") +
                                              sensor(1, "CANLightLuxSensorType") +
                                              sensor(2, "CANPowerSupplyRedundancyBoardType"))),
              0);
    // The source's bus is present (0) after its Parse; make it absent.
    dynamic_cast<VpCfg::CCANSensor&>(*other[1]).Bus.reset();
    // The kinds match position by position, so the merge copies into the existing objects instead
    // of replacing them. Sensor 0, whose values are equal, stays unmarked. Sensor 1 takes the
    // absent Bus, so all its flags are set.
    list += other;
    EXPECT_EQ(list[0], first);
    EXPECT_FALSE(list[0]->IsChanged());
    EXPECT_FALSE(can(1).Bus.has_value());
    EXPECT_EQ(can(1).ChangeFlags, VpCfg::kAllChanged);
    EXPECT_EQ(list.ChangeFlags, 0u);
    // Sensor 1 writes no Bus element, so the first "<Bus>" after it is sensor 2's. Both searches
    // therefore land on the same position.
    EXPECT_EQ(vpcfg_test::text_of(list).find("<Bus>", vpcfg_test::text_of(list).find("number=\"1\"")),
              vpcfg_test::text_of(list).find("<Bus>", vpcfg_test::text_of(list).find("number=\"2\"")));

    VpCfg::CSensorList reordered;
    ASSERT_EQ(vpcfg_test::load(reordered,
                               sensors(sensor(1, "CANLightLuxSensorType") + sensor(0, "CANTempSensorType") +
                                       sensor(2, "CANPowerSupplyRedundancyBoardType"))),
              0);
    list.ClearChangeFlag();
    // A source whose kinds come in another order rebuilds the list. This marks every list flag and
    // leaves its text equal to the source's.
    list += reordered;
    EXPECT_EQ(list.ChangeFlags, VpCfg::kAllChanged);
    EXPECT_EQ(list[0]->GetType(), VpCfg::CANLightLuxSensor);
    EXPECT_EQ(vpcfg_test::text_of(list), vpcfg_test::text_of(reordered));
}

TEST_F(SensorList, CopyKeepsKindsAndValuesAndUnknownKindsBecomeInvalid)
{
    struct Foreign : VpCfg::CSensor
    {
        // Kind 40 is not one of the known sensor kinds.
        VpCfg::SensorType GetType() const override { return static_cast<VpCfg::SensorType>(40); }
    };
    auto* foreign = new Foreign;
    foreign->Number = 9;
    list.Add(foreign);
    VpCfg::CSensorList copy;
    // CopyFrom recreates each sensor by kind. The unknown kind turns into an InvalidSensor that
    // keeps its number and is written with the InvalidSensorType name. The CAN fields such as Face
    // 7 and Bus 2 come through, and the copy's list flags are all set.
    copy.CopyFrom(list);
    ASSERT_EQ(copy.size(), 4u);
    EXPECT_EQ(copy[3]->GetType(), VpCfg::InvalidSensor);
    EXPECT_EQ(copy[3]->Number, 9u);
    EXPECT_NE(vpcfg_test::text_of(copy).find("xsi:type=\"InvalidSensorType\""), std::string::npos);
    EXPECT_EQ(dynamic_cast<VpCfg::CCANSensor&>(*copy[0]).Face, 7);
    EXPECT_EQ(dynamic_cast<VpCfg::CCANSensor&>(*copy[1]).Bus, 2);
    EXPECT_EQ(copy.ChangeFlags, VpCfg::kAllChanged);
}

TEST_F(SensorList, FindByAddressMatchesTheBus)
{
    can(0).Address = 5;
    can(1).Address = 5;
    const std::uint16_t bus_two = 2;
    const std::uint16_t bus_zero = 0;
    // With no bus given, only a sensor on bus 0 matches. Sensor 0's Bus is 0 after parsing, so it
    // matches, while the lux sensor on bus 2 does not.
    EXPECT_EQ(list.FindByAddress(5, VpCfg::CANTempSensor, nullptr), list[0]);
    EXPECT_EQ(list.FindByAddress(5, VpCfg::CANLightLuxSensor, nullptr), nullptr);
    EXPECT_EQ(list.FindByAddress(5, VpCfg::CANLightLuxSensor, &bus_two), list[1]);
    EXPECT_EQ(list.FindByAddress(5, VpCfg::CANTempSensor, &bus_zero), list[0]);
    can(0).Bus.reset();
    // With its Bus absent, sensor 0 still matches a request for bus 0.
    EXPECT_EQ(list.FindByAddress(5, VpCfg::CANTempSensor, &bus_zero), list[0]);
    EXPECT_EQ(list.FindByAddress(1, VpCfg::CANPowerSupplyRedundancyBoard, nullptr), list[2]);
    // After ReEnumerate, the third sensor carries number 2.
    list.ReEnumerate();
    EXPECT_EQ(list[2]->Number, 2u);
}

} // namespace
