// A document holding every family of the status vocabulary survives a write,
// a load into a fresh root and a second write unchanged.
#include "status/status.h"
#include "test_support.h"

#include <gtest/gtest.h>

using namespace VpSts;

namespace {

// Builds one CStatus that holds samples from each status family, with boundary values, signs,
// fractions and characters that need escaping, and checks that it round-trips through its text.
// numbered() and point() create heap items with their number, or their index and label, already
// set. The add_ helpers and rich_output() fill in sensors, points and one image controller output,
// and fill_rich() puts them all into the status. The test writes the status, loads that text into
// a new CStatus, writes again and compares, then looks for fragments that several families must
// write.
template <class T> T* numbered(uint32_t number)
{
    auto* item = new T();
    item->number = number;
    return item;
}

template <class Point> Point* point(int32_t index, const char* label)
{
    auto* p = new Point();
    p->Index = index;
    p->Label = label;
    return p;
}

// Adds one sensor of each kind listed here, numbered 1 to 18, with values at range limits or with
// fractions, so a lost digit or sign shows up in the second write.
void add_every_sensor(CSensorList& sensors)
{
    auto* temp = numbered<CCANTempSensor>(1);
    temp->Connected = true;
    // A negative counter and a 40-bit address check that sign and width survive; the spot check
    // expects the address written as 0xFFFFFFFFFF.
    temp->SyncLossCounter = -4;
    temp->ResolvedAddress = 0xFFFFFFFFFFull;
    // 65535 is the top of the 16-bit range.
    temp->Bus = 65535;
    temp->Face = 2;
    temp->Revision = 7;
    temp->TempC = -12.25f;
    sensors.Add(temp);

    auto* light = numbered<CCANLightSensor>(2);
    light->Level = 40.5f;
    light->TenMinLevel = 41.75f;
    sensors.Add(light);

    auto* lux = numbered<CCANLightLuxSensor>(3);
    lux->Level = 10;
    lux->LuxLevel = 12000.5f;
    lux->TenMinLevel = 11;
    lux->TenMinLuxLevel = 11999.25f;
    sensors.Add(lux);

    auto* multi = numbered<CCANMultiDirectionalSensor>(4);
    multi->Front = 100;
    multi->Back = 200;
    multi->Locked = LockStateType::LockedLocation;
    multi->Latitude = 51.5;
    multi->Longitude = -0.12;
    multi->Altitude = 35;
    multi->Compass = 270;
    sensors.Add(multi);

    auto* door = numbered<CCANDoorSensor>(5);
    door->Open = true;
    sensors.Add(door);

    auto* humidity = numbered<CCANHumiditySensor>(6);
    humidity->Percent = 55.5f;
    sensors.Add(humidity);

    // DCIO sensors take points through Add, mixing inputs and outputs on one device.
    auto* sixteen = numbered<CCANDcio16in3out8cfg>(7);
    sixteen->PortStatus = 0xFFFF;
    sixteen->Add(point<GeneralPurposeInputType>(1, "gp"));
    sixteen->Add(point<CDoorSensorInputType>(24, "door"));
    sixteen->Add(point<CFaultOkLedOutputType>(11, "fault"));
    sensors.Add(sixteen);

    auto* two = numbered<CCANDcio2in1out>(8);
    two->Add(point<SurgeSuppressorInputType>(2, "surge"));
    two->Add(point<CAuxiliaryOutputType>(1, "aux"));
    sensors.Add(two);

    auto* fans = numbered<CCANDcioAndFanRpm>(9);
    fans->Add(point<CPixelFanStatusRelayInputType>(16, "pixel fans"));
    fans->Add(point<CMaintHeaterOutputType>(12, "heater"));
    // Fan RPM entries are numbered items in a list of their own, apart from the points.
    auto* rpm = numbered<FanRpm>(1);
    rpm->Index = 3;
    rpm->Rpm = 2400;
    fans->FanRpms.Add(rpm);
    sensors.Add(fans);

    auto* fan = numbered<CCANFanRpmSensor>(10);
    fan->FanRpm = 1800;
    fan->FanAvgRpm = 1750;
    sensors.Add(fan);

    auto* airflow = numbered<CCANAirflowSensor>(11);
    airflow->OneMinAvg = 65535;
    airflow->LongTermAvg = 300;
    sensors.Add(airflow);

    auto* isolation = numbered<CCANIsolationBoardSensor>(12);
    isolation->InputVoltage = 230.5f;
    isolation->OutputVoltage = 24.25f;
    isolation->TempC = 40;
    sensors.Add(isolation);

    auto* lvdb = numbered<CCANLvdbSensor>(13);
    lvdb->BitmapFuseOneToEight = 0xA5;
    lvdb->BitmapFuseNineToSixteen = 0x5A;
    lvdb->Voltage = 5.5f;
    sensors.Add(lvdb);

    auto* psrb = numbered<CCANPsrbSensor>(14);
    psrb->InputVoltages = {12.5f, 12.25f};
    psrb->OutputVoltages = {5};
    sensors.Add(psrb);

    // The power monitor gets only its number, so its defaults also go through the round trip.
    sensors.Add(numbered<CPowerMonitorSensor>(15));
    auto* onboard = numbered<COnboardTempSensor>(16);
    onboard->TempC = 38.5f;
    sensors.Add(onboard);
    auto* processor = numbered<CProcessorTempSensor>(17);
    processor->TempC = 61;
    sensors.Add(processor);
    auto* cabinet = numbered<COnboardCabinetFanControlSensor>(18);
    // A negative FansEnabled checks that the sign survives.
    cabinet->FansEnabled = -1;
    sensors.Add(cabinet);
}

// Adds one input point of each kind listed, at indices 1 to 10, plus an airflow input at 3000,
// then output points that start again from index 1.
void add_every_input_point(IOList& device)
{
    int32_t index = 1;
    device.Add(point<GeneralPurposeInputType>(index++, "a"));
    device.Add(point<AirflowSensorInputType>(index++, "b"));
    device.Add(point<CFanPowerSenseInputType>(index++, "c"));
    device.Add(point<CDoorSensorInputType>(index++, "d"));
    device.Add(point<CIntakeFanStatusRelayInputType>(index++, "e"));
    device.Add(point<CFrontFanStatusRelayInputType>(index++, "f"));
    device.Add(point<CPowerSupplyStatusRelayInputType>(index++, "g"));
    device.Add(point<CHeaterStatusRelayInputType>(index++, "h"));
    device.Add(point<CMaintHeaterStatusRelayInputType>(index++, "i"));
    auto* invalid = point<InvalidInputType>(index++, "j");
    // The invalid kind and the point at 3000 get Set(true), so some points carry a state other
    // than their default.
    invalid->Set(true);
    device.Add(invalid);
    auto* active = point<AirflowSensorInputType>(3000, "k");
    active->Set(true);
    device.Add(active);

    // Outputs start again at 1, so the same index appears once among inputs and once among
    // outputs, and both must come back.
    index = 1;
    device.Add(point<CIntakeFanOutputType>(index++, "o1"));
    device.Add(point<CFrontFanOutputType>(index++, "o2"));
    device.Add(point<CGenOneBeaconOutputType>(index++, "o3"));
    device.Add(point<CHeaterOutputType>(index++, "o4"));
    auto* on = point<CGeneralPurposeOutputType>(index++, "o5");
    on->Set(true);
    device.Add(on);
    device.Add(point<CCurrentMessageOutputType>(index++, "o6"));
}

// Builds an image controller output with most blocks set away from their defaults, holding three
// display interfaces: a router, a control board carrying every point and sensor, and a cluster
// controller at address 65535.
ImageControllerOutput* rich_output()
{
    auto* output = numbered<ImageControllerOutput>(0);
    output->ErrorStatus = true;
    // The top bit of ErrorFlags is set, and the 0x hex form must keep it.
    output->ErrorFlags = 0x80000001;
    output->FrameRate = 59.94f;
    output->Fans.Enabled = true;
    output->Fans.Override = FanOverrideType::Brightness;
    CTtable& table = output->TranslationTable;
    table.Title = "North face";
    // The & in the author must be escaped when written.
    table.Author = "R&D";
    table.Contract = "C-1";
    table.Task = "T";
    table.ED = "3";
    table.Date = "2026-12-12";
    table.Time = "19:00";
    table.Rows = 8;
    table.PixelPitch = 6.25f;
    auto* device = numbered<CDevice>(2);
    device->Type = 5;
    device->Count = 64;
    table.Devices.Add(device);
    output->Dimming.Mode = DimmingModeType::Manual;
    output->Dimming.Level = 80;
    output->Dimming.ActualLevel = 75.5f;
    output->Dimming.ThermalScaler = 90;
    output->Dimming.Content.Average = 100;
    output->Dimming.Content.AverageMin = 5;
    output->Dimming.Content.AverageMax = 65535;
    output->TotalSize.Width = 1920;
    output->TotalSize.Height = 1080;
    output->ActiveSize.Width = 1280;
    output->ActiveSize.Height = 720;
    output->Frequency.Vertical = 60;
    output->Frequency.Horizontal = 67.5f;
    output->Frequency.Pixel = 148.5f;
    auto* stat = numbered<CStat>(1);
    stat->SyncLossCounter = 9;
    stat->ChecksumErrorCounter = 4294967295u;
    output->Stats.Add(stat);

    auto* router = numbered<CVessixRouterDisplayInterface>(1);
    router->Address = 1;
    output->DisplayInterfaces.Add(router);
    auto* board = numbered<CKeldarControlBoardDisplayInterface>(2);
    // The board gets the same full sensor set as the status itself, so sensors are checked both at
    // the top level and nested in an output.
    add_every_input_point(*board);
    add_every_sensor(board->Sensors);
    output->DisplayInterfaces.Add(board);
    auto* cluster = numbered<ClusterControllerDisplayInterface>(3);
    cluster->Address = 65535;
    cluster->Blank = true;
    cluster->PixelFailureCount = 12;
    cluster->PixelFailureTimestamp = "2026-12-12T19:00:00Z";
    auto* cluster_temp = numbered<CCANTempSensor>(1);
    cluster_temp->TempC = 30;
    cluster->Sensors.Add(cluster_temp);
    output->DisplayInterfaces.Add(cluster);
    return output;
}

// Fills each top-level part of the status: flags, version and time strings, memory and storage
// sizes past 32 bits, sensors, network, DCIO devices, compositors, inputs, two outputs and solar
// times.
void fill_rich(CStatus& status)
{
    status.DSTActive = true;
    status.ResetRequired = true;
    status.FirmwareVersion = "1.5.0.145";
    status.DisplayFirmwareVersion = "1.5.0.145 <display>";
    status.TimeOfDay = "2026-12-12T19:00:00Z";
    status.Uptime = "P1DT2H";
    status.ConfigurationTimestamp = "2026-12-12T18:00:00Z";
    // The GUID holds &, < and >, and the spot check expects them escaped.
    status.GUID = "6b1f&<3>";
    status.SchemaVersion = "1.1";
    // 4294967296 is 2^32, one past the 32-bit range, and the storage total of 9000000000 lies
    // further past it.
    status.TotalSystemMemoryKB = 4294967296ull;
    status.FreeSystemMemoryKB = 1;
    status.TotalSystemStorageKB = 9000000000ull;
    status.FreeSystemStorageKB = 0;
    status.SiliconID.Low = 0xCAFEF00D; // only the low word is read back
    // A negative serial number checks that the sign survives.
    status.SerialNumber = -2;
    status.ProductFamily = ProductFamilyType::QM4420;

    add_every_sensor(status.Sensors);

    auto* device = numbered<CNetworkDevice>(1);
    device->Name = "eth0";
    device->MAC = "00:11:22:33:44:55";
    device->IPv4 = "10.1.2.3";
    device->IPv6 = "fe80::1/64";
    device->Gateway = "10.1.2.1";
    device->SubnetMask = "255.255.0.0";
    device->Stat.number = 1;
    device->Stat.SyncLossCounter = 2;
    status.Network.NetworkDevices.Add(device);
    auto* dns = numbered<CAddress>(1);
    dns->Value = "10.1.2.254";
    status.Network.DNS.Addresses.Add(dns);

    auto* door = numbered<CDoorSwitch>(1);
    door->State = 1;
    door->EventCounter = 3;
    door->Address = 17;
    status.DCIO.Devices.Add(door);
    auto* monitor = numbered<CPowerMonitor>(2);
    monitor->State = 0;
    status.DCIO.Devices.Add(monitor);
    status.DCIO.Devices.Add(numbered<CRunLED>(3));
    status.DCIO.Devices.Add(numbered<CGenericInput>(4));
    status.DCIO.Devices.Add(numbered<CGenericOutput>(5));

    // Nine compositors take source values 0 to 8 by cast, one for each value.
    for (uint32_t n = 0; n < 9; ++n) {
        auto* compositor = numbered<CCompositor>(n);
        compositor->Source = static_cast<CompositorSourceType>(n);
        status.Compositors.Add(compositor);
    }

    // Three inputs cover the player, analog and digital kinds.
    auto* player = numbered<CPlayerInput>(0);
    player->Active = true;
    player->Index = 1;
    status.Inputs.Add(player);
    auto* analog = numbered<CAnalogInput>(1);
    analog->Type = VideoInputType::Component;
    analog->Locked = true;
    analog->Frozen = true;
    analog->TotalSize.Width = 720;
    analog->Frequency.Vertical = 50;
    analog->Stat.ChecksumErrorCounter = 8;
    status.Inputs.Add(analog);
    auto* digital = numbered<CDigitalInput>(2);
    digital->Type = VideoInputType::SDI;
    digital->Blank = true;
    status.Inputs.Add(digital);

    status.Outputs.Add(rich_output());
    // The second output is a bare Vessix6 output, so its defaults round-trip as well.
    status.Outputs.Add(numbered<CVessix6Output>(1));

    status.SolarInfo.CalculatedSunrise = "07:58:00";
    // nil marks a missing sunset, which the spot check expects written with xsi:nil.
    status.SolarInfo.CalculatedSunset = "nil";
}

} // namespace

TEST(RichDocument, EveryFamilySurvivesWriteLoadWrite)
{
    CStatus status;
    fill_rich(status);
    // This text is the reference for the later comparisons.
    const std::string first = status.ToString();

    CStatus copy;
    // Load takes the text and its length as a 32-bit count, and is expected to return 0.
    ASSERT_EQ(copy.Load(first.data(), static_cast<uint32_t>(first.size())), 0);
    // fill_rich never sets HardwareID, so this compares the values the two objects hold after
    // construction and load.
    EXPECT_EQ(copy.HardwareID, status.HardwareID);
    // The second write must equal the first exactly, so any field lost or reformatted while
    // reading shows up here.
    EXPECT_EQ(copy.ToString(), first);

    // Spot checks that the text holds what the families wrote.
    for (const char* part :
         {"xsi:type=\"CANIOandFanRpmDeviceType\"", "<FanRpm number=\"1\">",
          "<Input xsi:type=\"MaintenanceHeaterStatusRelayInputType\">",
          "<Output xsi:type=\"CurrentMessageOutputType\">", "<Source>Blank</Source>",
          "<CalculatedSunset xsi:nil=\"true\"/>", "<ResolvedAddress>0xFFFFFFFFFF</ResolvedAddress>",
          "<Type>Component</Type>", "<GUID>6b1f&amp;&lt;3&gt;</GUID>"})
        EXPECT_NE(first.find(part), std::string::npos) << part;
}
