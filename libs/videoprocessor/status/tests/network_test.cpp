// Network: devices, their statistics and the DNS addresses.
#include "status/network.h"
#include "test_support.h"

#include <gtest/gtest.h>

using namespace VpSts;
using vpsts_test::parse_into;
using vpsts_test::written;

// Tests network status: a device written with its defaults, device lookup by name or number, and
// DNS addresses read from each Address element's own text. Each test either writes a CNetwork with
// written() or loads XML with parse_into(), then compares the fields or the text.
TEST(Network, DefaultsAndLists)
{
    CNetwork network;
    EXPECT_EQ(written(network), "<E><NetworkDevices/><DNS/></E>");
    auto* device = new CNetworkDevice();
    device->number = 1;
    device->Name = "eth0";
    network.NetworkDevices.Add(device);
    // Only Name was set, so every other field writes its default, and the empty MAC becomes a
    // self-closed element.
    EXPECT_EQ(written(network), "<E><NetworkDevices><NetworkDevice number=\"1\"><Name>eth0</Name><MAC/>"
                                "<IPv4>0.0.0.0</IPv4><IPv6>::1/128</IPv6><Gateway>0.0.0.0</Gateway>"
                                "<SubnetMask>255.255.255.0</SubnetMask><Stat number=\"0\"><SyncLossCounter>0"
                                "</SyncLossCounter><ChecksumErrorCounter>0</ChecksumErrorCounter></Stat>"
                                "</NetworkDevice></NetworkDevices><DNS/></E>");
    EXPECT_EQ(network.NetworkDevices.Find("eth0"), device);
    EXPECT_EQ(network.NetworkDevices.Find(1u), device);
    EXPECT_EQ(network.NetworkDevices.Find("eth1"), nullptr);
}

TEST(Network, DnsAddressesAreTheElementsOwnText)
{
    CNetwork network;
    // The comment inside the first Address is skipped, and the value is only that element's own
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
    EXPECT_EQ(addresses[1]->Value, "");
    ASSERT_EQ(network.NetworkDevices.size(), 1u);
    EXPECT_EQ(network.NetworkDevices[0]->IPv4, "192.168.1.9");
    // IPv6 was not in the loaded text, so it keeps the ::1/128 default.
    EXPECT_EQ(network.NetworkDevices[0]->IPv6, "::1/128");
    EXPECT_EQ(network.NetworkDevices[0]->Stat.SyncLossCounter, 3u);
    EXPECT_EQ(written(network.DNS, "DNS"),
              "<DNS><Address number=\"2\">10.0.0.1</Address><Address number=\"3\"/></DNS>");
}
