// DCIO devices: optional values, states and the device a parse hands over.
#include "status/dcio.h"
#include "test_support.h"

#include <gtest/gtest.h>

using namespace VpSts;
using vpsts_test::parse_into;
using vpsts_test::written;

TEST(Dcio, OptionalValuesAndState)
{
    CDCIO dcio;
    // Both xsi:type and plain type select the device class. The device of type "Unknown" is
    // dropped, leaving two devices.
    parse_into(dcio, vpsts_test::list_of("DCIO", "<Devices>"
                                                 "<Device number=\"1\" xsi:type=\"GenericOutputType\">"
                                                 "<State>High</State><EventCounter>4</EventCounter></Device>"
                                                 "<Device number=\"2\" type=\"DoorSwitchType\"/>"
                                                 "<Device number=\"3\" xsi:type=\"Unknown\"/></Devices>"));
    ASSERT_EQ(dcio.Devices.size(), 2u);
    CDCIODevice* output = dcio.Devices[0];
    EXPECT_EQ(output->GetType(), DCIODeviceType::GenericOutput);
    EXPECT_EQ(output->State, 1);
    EXPECT_EQ(output->EventCounter, 4);
    EXPECT_FALSE(output->Address);
    // EventCounter is written before State whatever the input order. The absent Address is not
    // written, and a device with no values is written as an empty element.
    EXPECT_EQ(written(*output, "Device"),
              "<Device number=\"1\" xsi:type=\"GenericOutputType\"><EventCounter>4"
              "</EventCounter><State>High</State></Device>");
    EXPECT_EQ(written(*dcio.Devices[1], "Device"), "<Device number=\"2\" xsi:type=\"DoorSwitchType\"/>");

    // The unknown word "Dim" keeps the earlier value 1, while "Low" reads 0. A Device without a
    // State element leaves State testing false.
    parse_into(*output, "<Device><State>Dim</State></Device>");
    EXPECT_EQ(output->State, 1);
    parse_into(*output, "<Device><State>Low</State></Device>");
    EXPECT_EQ(output->State, 0);
    parse_into(*output, "<Device/>");
    EXPECT_FALSE(output->State);
}

TEST(Dcio, ParseDeviceHandsANewDeviceToTheCaller)
{
    CDCIODeviceList list;
    vpsts_test::Xml doc("<Device type=\"RunLEDType\"><Address>12</Address></Device>");
    // ParseDevice returns the device to the caller without adding it to the list. A non-Device
    // element or a null node gives an empty pointer.
    std::unique_ptr<CDCIODevice> device = list.ParseDevice(doc.root());
    ASSERT_TRUE(device);
    EXPECT_EQ(device->GetType(), DCIODeviceType::RunLED);
    EXPECT_EQ(device->Address, 12);
    EXPECT_EQ(list.size(), 0u);
    vpsts_test::Xml other("<Thing type=\"RunLEDType\"/>");
    EXPECT_FALSE(list.ParseDevice(other.root()));
    EXPECT_FALSE(list.ParseDevice(nullptr));
}
