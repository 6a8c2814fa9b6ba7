// Network, DCIO devices, compositors, video inputs and solar data.
#include "status/compositors.h"
#include "status/dcio.h"
#include "status/inputs.h"
#include "status/network.h"
#include "status/solar_info.h"
#include "test_support.h"

#include <gtest/gtest.h>

using namespace VpSts;
using vpsts_test::parse_into;
using vpsts_test::written;

// Tests the status types for network devices, DNS addresses, DCIO devices, compositors, video
// inputs and solar times. Each test fills a type in code or loads XML with parse_into(), then
// checks the fields or the text from written(), which uses an E root unless it is given a root
// name. Several fields keep their previous value when the text does not match a known name, and
// out-of-range values write a fixed fallback.
TEST(Network, DefaultsAndLists)
{
    CNetwork network;
    // An empty network still writes both the NetworkDevices and DNS elements, left empty.
    EXPECT_EQ(written(network), "<E><NetworkDevices/><DNS/></E>");
    auto* device = new CNetworkDevice();
    device->number = 1;
    device->Name = "eth0";
    network.NetworkDevices.Add(device);
    // Only Name was set, so every other field writes its default, and the device's statistics
    // block is written inside it.
    EXPECT_EQ(written(network), "<E><NetworkDevices><NetworkDevice number=\"1\"><Name>eth0</Name><MAC/>"
                                "<IPv4>0.0.0.0</IPv4><IPv6>::1/128</IPv6><Gateway>0.0.0.0</Gateway>"
                                "<SubnetMask>255.255.255.0</SubnetMask><Stat number=\"0\"><SyncLossCounter>0"
                                "</SyncLossCounter><ChecksumErrorCounter>0</ChecksumErrorCounter></Stat>"
                                "</NetworkDevice></NetworkDevices><DNS/></E>");
    // Find looks a device up by name or by number; an unknown name gives nullptr.
    EXPECT_EQ(network.NetworkDevices.Find("eth0"), device);
    EXPECT_EQ(network.NetworkDevices.Find(1u), device);
    EXPECT_EQ(network.NetworkDevices.Find("eth1"), nullptr);
}

TEST(Network, DnsAddressesAreTheElementsOwnText)
{
    CNetwork network;
    // The first address has a comment before its text, and reading takes only the element's own
    // text.
    parse_into(network,
               "<Network><DNS><Address number=\"2\"><!-- primary -->10.0.0.1</Address>"
               "<Address number=\"3\"/></DNS><NetworkDevices><NetworkDevice number=\"5\">"
               "<IPv4>192.168.1.9</IPv4><Stat number=\"5\"><SyncLossCounter>3</SyncLossCounter></Stat>"
               "</NetworkDevice></NetworkDevices></Network>");
    CAddressList& addresses = network.DNS.Addresses;
    ASSERT_EQ(addresses.size(), 2u);
    EXPECT_EQ(addresses[0]->number, 2u);
    EXPECT_EQ(addresses[0]->Value, "10.0.0.1");
    // An empty Address element reads as an empty value.
    EXPECT_EQ(addresses[1]->Value, "");
    ASSERT_EQ(network.NetworkDevices.size(), 1u);
    EXPECT_EQ(network.NetworkDevices[0]->IPv4, "192.168.1.9");
    // IPv6 was not in the text, so it keeps the ::1/128 default.
    EXPECT_EQ(network.NetworkDevices[0]->IPv6, "::1/128");
    EXPECT_EQ(network.NetworkDevices[0]->Stat.SyncLossCounter, 3u);
    // The value is written back as the element's text, the comment is gone, and the empty address
    // becomes a self-closed element.
    EXPECT_EQ(written(network.DNS, "DNS"),
              "<DNS><Address number=\"2\">10.0.0.1</Address><Address number=\"3\"/></DNS>");
}

TEST(Dcio, OptionalValuesAndState)
{
    CDCIO dcio;
    parse_into(dcio, vpsts_test::list_of("DCIO", "<Devices>"
                                                 "<Device number=\"1\" xsi:type=\"GenericOutputType\">"
                                                 "<State>High</State><EventCounter>4</EventCounter></Device>"
                                                 "<Device number=\"2\" type=\"DoorSwitchType\"/>"
                                                 "<Device number=\"3\" xsi:type=\"Unknown\"/></Devices>"));
    // Of three devices only two are kept: the one whose xsi:type is not a known kind is dropped,
    // while the one naming its kind with a plain type attribute is kept and later writes xsi:type.
    ASSERT_EQ(dcio.Devices.size(), 2u);
    CDCIODevice* output = dcio.Devices[0];
    EXPECT_EQ(output->GetType(), DCIODeviceType::GenericOutput);
    // The text High reads as state 1.
    EXPECT_EQ(output->State, 1);
    EXPECT_EQ(output->EventCounter, 4);
    // Address was not in the text, so it stays unset and tests false.
    EXPECT_FALSE(output->Address);
    // EventCounter is written before State whatever order the text had, and an unset Address
    // writes no element.
    EXPECT_EQ(written(*output, "Device"),
              "<Device number=\"1\" xsi:type=\"GenericOutputType\"><EventCounter>4"
              "</EventCounter><State>High</State></Device>");
    EXPECT_EQ(written(*dcio.Devices[1], "Device"), "<Device number=\"2\" xsi:type=\"DoorSwitchType\"/>");

    // Dim is not a known state text, so State keeps its last value of 1; Low then sets it to 0.
    parse_into(*output, "<Device><State>Dim</State></Device>");
    EXPECT_EQ(output->State, 1);
    parse_into(*output, "<Device><State>Low</State></Device>");
    EXPECT_EQ(output->State, 0);
    // A Device element with no State leaves State testing false.
    parse_into(*output, "<Device/>");
    EXPECT_FALSE(output->State);
}

TEST(Dcio, ParseDeviceHandsANewDeviceToTheCaller)
{
    CDCIODeviceList list;
    vpsts_test::Xml doc("<Device type=\"RunLEDType\"><Address>12</Address></Device>");
    // ParseDevice builds a device from one element and hands it back in a unique_ptr; the list
    // itself stays empty.
    std::unique_ptr<CDCIODevice> device = list.ParseDevice(doc.root());
    ASSERT_TRUE(device);
    EXPECT_EQ(device->GetType(), DCIODeviceType::RunLED);
    EXPECT_EQ(device->Address, 12);
    EXPECT_EQ(list.size(), 0u);
    vpsts_test::Xml other("<Thing type=\"RunLEDType\"/>");
    // An element not named Device, or a null node, yields no device.
    EXPECT_FALSE(list.ParseDevice(other.root()));
    EXPECT_FALSE(list.ParseDevice(nullptr));
}

TEST(Compositor, SourceOutsideTheTableWritesVideo)
{
    CCompositor compositor;
    // 12 lies outside the source table, and writing falls back to the text Video.
    compositor.Source = static_cast<CompositorSourceType>(12);
    EXPECT_EQ(written(compositor, "Compositor"),
              "<Compositor number=\"0\"><Source>Video</Source></Compositor>");
    parse_into(compositor, "<Compositor number=\"4\"><Source>TKRFRenderer</Source></Compositor>");
    EXPECT_EQ(compositor.Source, CompositorSourceType::TKRFRenderer);
    // Nothing is not a known source name, so the previous TKRFRenderer value is kept.
    parse_into(compositor, "<Compositor><Source>Nothing</Source></Compositor>");
    EXPECT_EQ(compositor.Source, CompositorSourceType::TKRFRenderer);
}

TEST(Inputs, VideoTypeDefaultsAndFlags)
{
    CInputList list;
    parse_into(list, vpsts_test::list_of("Inputs",
                                         "<Input number=\"1\" xsi:type=\"AnalogType\"><Index>-3</Index>"
                                         "<Locked>true</Locked><Active>1</Active></Input>"
                                         "<Input number=\"2\" xsi:type=\"DigitalType\"><Type>S-Video</Type>"
                                         "</Input><Input xsi:type=\"PlayerType\"/><Input type=\"TV\"/>"));
    // The fourth input names its kind with a plain type attribute instead of xsi:type and is
    // dropped.
    ASSERT_EQ(list.size(), 3u);
    auto* analog = dynamic_cast<CAnalogInput*>(list[0]);
    ASSERT_NE(analog, nullptr);
    // No Type element was given, so the analog input keeps the DVI default.
    EXPECT_EQ(analog->Type, VideoInputType::DVI);
    EXPECT_EQ(analog->Index, -3);
    EXPECT_TRUE(analog->Locked);
    // Active holds 1, not true, so it reads false.
    EXPECT_FALSE(analog->Active);
    EXPECT_EQ(dynamic_cast<CVideoInput*>(list[1])->Type, VideoInputType::SVideo);
    EXPECT_EQ(list[2]->GetType(), InputType::Player);

    const std::string text = written(*analog, "Input");
    // Active, Frozen and Blank are always written, in this order, after Locked.
    EXPECT_NE(text.find("<Input number=\"1\" xsi:type=\"AnalogType\"><Index>-3</Index><Locked>true</Locked>"
                        "<Active>false</Active><Frozen>false</Frozen><Blank>false</Blank><TotalSize>"),
              std::string::npos)
        << text;
    EXPECT_NE(text.find("</Stat><Type>DVI</Type></Input>"), std::string::npos) << text;
    analog->Type = static_cast<VideoInputType>(6);
    EXPECT_NE(written(*analog, "Input").find("<Type>Composite</Type>"), std::string::npos);
}

TEST(SolarInfo, NilStandsForAMissingTime)
{
    CSolarInfo solar;
    // The string nil stands for a missing time and is written as an empty element with xsi:nil set
    // to true.
    solar.CalculatedSunrise = "nil";
    solar.CalculatedSunset = "18:04:00";
    EXPECT_EQ(written(solar),
              "<E><CalculatedSunrise xsi:nil=\"true\"/><CalculatedSunset>18:04:00</CalculatedSunset></E>");

    parse_into(solar,
               "<SolarInfo><CalculatedSunrise>06:12:00</CalculatedSunrise><CalculatedSunset/></SolarInfo>");
    EXPECT_EQ(solar.CalculatedSunrise, "06:12:00");
    // Reading an empty element stores nil, so the next write marks it nil again.
    EXPECT_EQ(solar.CalculatedSunset, "nil");
    EXPECT_EQ(written(solar),
              "<E><CalculatedSunrise>06:12:00</CalculatedSunrise><CalculatedSunset xsi:nil=\"true\"/></E>");

    // Each nil element carries its own mark, also beside one of the same name.
    struct NilPair
    {
        // Gives written() a Write method to call, so two bare nil elements can be produced under
        // one root.
        int Write(xmlNodePtr node)
        {
            CSolarInfo::WriteNilChildNode(node, "Time");
            CSolarInfo::WriteNilChildNode(node, "Time");
            return 0;
        }
    } pair;
    EXPECT_EQ(written(pair), "<E><Time xsi:nil=\"true\"/><Time xsi:nil=\"true\"/></E>");
}
