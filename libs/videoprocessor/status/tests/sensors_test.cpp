// Sensor kinds and the sensor list.
#include "status/sensors.h"
#include "test_support.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

using namespace VpSts;
using vpsts_test::parse_into;
using vpsts_test::written;

namespace {

// Wraps the given sensor elements in a "Sensors" list element whose opening tag also carries kXsi,
// so each item's xsi:type attribute can pick the sensor kind on reading.
std::string sensors(const std::string& items)
{
    return vpsts_test::list_of("Sensors", items);
}

} // namespace

TEST(CanSensors, AddressFaceAndRevision)
{
    CCANTempSensor sensor;
    // 270352 is 0x42010, which the expected text shows zero-padded to ten hexadecimal digits;
    // TempC 21.456 is written with two decimals as 21.46.
    sensor.ResolvedAddress = 270352;
    sensor.Bus = 1;
    sensor.TempC = 21.456f;
    EXPECT_EQ(written(sensor, "Sensor"),
              "<Sensor number=\"0\" xsi:type=\"CANTempSensorType\"><Connected>false</Connected>"
              "<SyncLossCounter>0</SyncLossCounter><ResolvedAddress>0x0000042010"
              "</ResolvedAddress><Bus>1</Bus><TempC>21.46</TempC></Sensor>");

    // Face and Revision are absent from the text above at their zero defaults and must appear once
    // set; Face -1 is written in its unsigned 32-bit form 4294967295 and must read back as -1.
    sensor.Face = -1;
    sensor.Revision = 2;
    const std::string text = written(sensor, "Sensor");
    EXPECT_NE(text.find("<Face>4294967295</Face><Revision>2</Revision>"), std::string::npos) << text;

    CCANTempSensor copy;
    parse_into(copy, text);
    EXPECT_EQ(copy.Face, -1);
    EXPECT_EQ(copy.Revision, 2);
    EXPECT_EQ(copy.ResolvedAddress, 270352u);
    // An empty Face element reads as zero, and Revision, absent from this text, must also end up
    // zero, so this read does not keep the 2 left by the previous one.
    parse_into(copy, "<Sensor><Face/></Sensor>");
    EXPECT_FALSE(copy.Face);
    EXPECT_FALSE(copy.Revision);
}

TEST(CanSensors, ReadingEdgeCases)
{
    // Each case lists what must be read: only "1" and "true" count as connected, OneMinAvg 70000
    // reads as 4464 (70000 - 65536) and Bus 70001 as 4465, so both keep only their low 16 bits,
    // non-numeric text reads as 0, and Bus -1 reads as 65535.
    const struct
    {
        const char* xml;
        bool connected;
        uint32_t one_min;
        uint16_t bus;
    } cases[] = {
        {"<Connected>1</Connected><OneMinAvg>70000</OneMinAvg><Bus>70001</Bus>", true, 4464, 4465},
        {"<Connected>true</Connected><OneMinAvg>12</OneMinAvg><Bus>2</Bus>", true, 12, 2},
        {"<Connected>yes</Connected><OneMinAvg>x</OneMinAvg><Bus>-1</Bus>", false, 0, 65535},
        {"<Connected/>", false, 0, 0},
    };
    for (const auto& c : cases) {
        CCANAirflowSensor sensor;
        // Starting from the opposite flag proves the read sets Connected in every case, including
        // the empty element that must read as false.
        sensor.Connected = !c.connected;
        parse_into(sensor, std::string("<Sensor>") + c.xml + "</Sensor>");
        EXPECT_EQ(sensor.Connected, c.connected) << c.xml;
        EXPECT_EQ(sensor.OneMinAvg, c.one_min) << c.xml;
        EXPECT_EQ(sensor.Bus, c.bus) << c.xml;
    }
}

TEST(CanSensors, FanSpeedsAndPortStatusAreReadAsUnsignedLong)
{
    // Above the signed range the low 32 bits are kept rather than a saturated value.
    CCANFanRpmSensor fan;
    // FanRpm here is 2^63 + 1, whose low 32 bits are 1; FanAvgRpm -1 reads as 4294967295.
    parse_into(fan, "<Sensor><FanRpm>9223372036854775809</FanRpm><FanAvgRpm>-1</FanAvgRpm></Sensor>");
    EXPECT_EQ(fan.FanRpm, 1u);
    EXPECT_EQ(fan.FanAvgRpm, 4294967295u);
    CCANDcio2in1out dcio;
    // 18446744073709551614 is 2^64 - 2, whose low 32 bits are 0xFFFFFFFE, that is 4294967294.
    parse_into(dcio, "<Sensor><PortStatus>18446744073709551614</PortStatus></Sensor>");
    EXPECT_EQ(dcio.PortStatus, 4294967294u);
}

TEST(CanSensors, DcioKeepsPointsWithinItsLimitsAndBothConnectionFlags)
{
    CSensorList list;
    parse_into(
        list,
        sensors("<Sensor number=\"7\" xsi:type=\"CANTwoInputDCIODeviceType\"><Connected>true</Connected>"
                "<PortStatus>4294967295</PortStatus><Inputs>"
                "<Input xsi:type=\"DoorSensorInputType\"><Index>1</Index></Input>"
                "<Input xsi:type=\"DoorSensorInputType\"><Index>2</Index></Input>"
                "<Input xsi:type=\"DoorSensorInputType\"><Index>3</Index></Input></Inputs></Sensor>"));
    // Three door inputs are given but InputList must end up holding two.
    ASSERT_EQ(list.size(), 1u);
    auto* dcio = dynamic_cast<CCANDcio2in1out*>(list[0]);
    ASSERT_NE(dcio, nullptr);
    EXPECT_EQ(dcio->InputList->size(), 2u);
    EXPECT_EQ(dcio->PortStatus, 4294967295u);
    // The device has two Connected fields, one from CSensor and one from IOList; reading sets
    // both, and SetConnected called through the base pointer must clear both.
    EXPECT_TRUE(dcio->CSensor::Connected);
    EXPECT_TRUE(dcio->IOList::Connected);
    list[0]->SetConnected(false);
    EXPECT_FALSE(dcio->CSensor::Connected);
    EXPECT_FALSE(dcio->IOList::Connected);
}

TEST(CanSensors, FanReadingsAreAppendedAndWrittenOnlyWhenPresent)
{
    CCANDcioAndFanRpm sensor;
    EXPECT_EQ(written(sensor, "Sensor").find("FanRpms"), std::string::npos);
    const std::string readings =
        "<Sensor><FanRpms><FanRpm number=\"1\"><Index>3</Index><Rpm>1200</Rpm></FanRpm>"
        "</FanRpms><FanRpms><FanRpm number=\"2\"><Index>4</Index><Rpm>-5</Rpm></FanRpm>"
        "</FanRpms></Sensor>";
    // Reading the same text twice must give four entries: each FanRpms element adds its readings
    // to the list instead of replacing it.
    parse_into(sensor, readings);
    parse_into(sensor, readings);
    EXPECT_EQ(sensor.FanRpms.size(), 4u);
    FanRpm* reading = nullptr;
    // Get(4, ...) must return the reading with Rpm -5 and number 2, so a negative speed keeps its
    // sign.
    ASSERT_TRUE(sensor.FanRpms.Get(4, &reading));
    EXPECT_EQ(reading->Rpm, -5);
    EXPECT_EQ(reading->number, 2u);
    EXPECT_NE(written(sensor, "Sensor")
                  .find("<FanRpms><FanRpm number=\"1\"><Index>3</Index><Rpm>1200</Rpm></FanRpm>"),
              std::string::npos);
}

TEST(Sensors, LockStateAndEnumerationsOutsideTheTable)
{
    CCANMultiDirectionalSensor sensor;
    // The default Locked is written as "disconnected"; a value outside the enumeration's text
    // table, such as 7, leaves the Locked element out of the text.
    EXPECT_NE(written(sensor, "Sensor").find("<Locked>disconnected</Locked>"), std::string::npos);
    sensor.Locked = static_cast<LockStateType>(7);
    EXPECT_EQ(written(sensor, "Sensor").find("<Locked>"), std::string::npos);
    parse_into(sensor, "<Sensor><Locked>locked-time</Locked><Latitude>-33.861</Latitude></Sensor>");
    EXPECT_EQ(sensor.Locked, LockStateType::LockedTime);
    EXPECT_DOUBLE_EQ(sensor.Latitude, -33.861);
    // Reading "unlocked" must leave Locked at the LockedTime set by the read before.
    parse_into(sensor, "<Sensor><Locked>unlocked</Locked></Sensor>");
    EXPECT_EQ(sensor.Locked, LockStateType::LockedTime);
}

TEST(Sensors, PositionOfAnyMagnitudeIsWrittenWhole)
{
    // The largest doubles have 309 digits before the two decimals.
    CCANMultiDirectionalSensor sensor;
    sensor.Latitude = 1e300;
    sensor.Longitude = -std::numeric_limits<double>::max();
    sensor.Altitude = 12.5;
    CCANMultiDirectionalSensor copy;
    // The copy must compare exactly equal, so the writer must put out every integer digit of 1e300
    // and of the most negative finite double, while 12.5 still gets two decimals.
    parse_into(copy, written(sensor, "Sensor"));
    EXPECT_EQ(copy.Latitude, sensor.Latitude);
    EXPECT_EQ(copy.Longitude, sensor.Longitude);
    EXPECT_NE(written(copy, "Sensor").find("<Altitude>12.50</Altitude>"), std::string::npos);
}

TEST(Sensors, PowerSupplyVoltagesAreSequences)
{
    CCANPsrbSensor sensor;
    EXPECT_EQ(written(sensor, "Sensor").find("Voltages"), std::string::npos);
    sensor.OutputVoltages = {1.5f, 2.25f};
    EXPECT_NE(written(sensor, "Sensor")
                  .find("<OutputVoltages><Voltage>1.50</Voltage><Voltage>2.25</Voltage>"
                        "</OutputVoltages>"),
              std::string::npos);
    // With both vectors empty no voltage element is written; reading replaces the sequences, so
    // OutputVoltages goes from the two values set above to the single 5.
    parse_into(sensor, "<Sensor><InputVoltages><Voltage>12</Voltage><Voltage>11.5</Voltage></InputVoltages>"
                       "<OutputVoltages><Voltage>5</Voltage></OutputVoltages></Sensor>");
    EXPECT_EQ(sensor.InputVoltages, (std::vector<float>{12.0f, 11.5f}));
    EXPECT_EQ(sensor.OutputVoltages, (std::vector<float>{5.0f}));
}

TEST(Sensors, EightBitFuseMapsAndInvalidSensorsAreDropped)
{
    CSensorList list;
    // The InvalidSensorType item must produce no entry, leaving the board as the only sensor; 257
    // reads as 1, its low eight bits, and 255 fits unchanged.
    parse_into(list, sensors("<Sensor xsi:type=\"InvalidSensorType\"/>"
                             "<Sensor xsi:type=\"CANLowVoltageDistributionBoardType\">"
                             "<BitmapFuseOneToEight>257</BitmapFuseOneToEight>"
                             "<BitmapFuseNineToSixteen>255</BitmapFuseNineToSixteen></Sensor>"));
    ASSERT_EQ(list.size(), 1u);
    auto* lvdb = dynamic_cast<CCANLvdbSensor*>(list[0]);
    ASSERT_NE(lvdb, nullptr);
    EXPECT_EQ(lvdb->BitmapFuseOneToEight, 1);
    EXPECT_EQ(lvdb->BitmapFuseNineToSixteen, 255);
    EXPECT_NE(written(*lvdb, "Sensor")
                  .find("<BitmapFuseOneToEight>1</BitmapFuseOneToEight><BitmapFuseNineToSixteen>"
                        "255</BitmapFuseNineToSixteen>"),
              std::string::npos);
}

TEST(SensorList, FindByAddressMatchesTypeAddressAndBus)
{
    // The sensors are created with new and handed to the list; the test never deletes them.
    CSensorList list;
    auto* door = new CCANDoorSensor();
    door->ResolvedAddress = 9;
    auto* temp_bus2 = new CCANTempSensor();
    temp_bus2->ResolvedAddress = 9;
    temp_bus2->Bus = 2;
    auto* temp = new CCANTempSensor();
    temp->ResolvedAddress = 9;
    list.Add(new COnboardTempSensor());
    list.Add(door);
    list.Add(temp_bus2);
    list.Add(temp);
    // door shares address 9 but not the type, and temp_bus2 shares type and address but sits on
    // bus 2, so each query picks out one sensor; the onboard sensor, given no address, must not be
    // found by address 0 and its type.
    EXPECT_EQ(list.FindByAddress(9, SensorType::CANTemp, 0), temp);
    EXPECT_EQ(list.FindByAddress(9, SensorType::CANTemp, 2), temp_bus2);
    EXPECT_EQ(list.FindByAddress(0, SensorType::OnboardTemp, 0), nullptr);
}
