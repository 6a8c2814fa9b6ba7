// Network section: what a new section writes, optional values that a missing,
// empty or negative text removes, sections written only when set, bridge
// interfaces, port exceptions and re-reading the written text.

#include "config/network.h"
#include "test_support.h"

#include <gtest/gtest.h>

namespace {

using vpcfg_test::load;
using vpcfg_test::text_of;

// Reads and writes the Network configuration through the shared load and text helpers. The tests
// cover defaults, optional values, sections written only when set, bridge interfaces and NAT port
// lists. A load into an existing object updates it in place, so tests clear the flags first and
// then check only what the next load changed. Optional numbers are std::optional values that a
// missing, empty or negative element clears. A failed Load on a single device keeps its values,
// and a successful one replaces them all.
TEST(Network, DefaultsWriteListsDnsAndNoProxyOrNat)
{
    VpCfg::CNetwork network;
    // A new section writes empty device lists and a DNS block with Auto true and its default
    // domain, but no Proxy or NAT element.
    EXPECT_EQ(text_of(network), vpcfg_test::envelope("Network", "  <BridgeDevices/>\n"
                                                                "  <NetworkDevices/>\n"
                                                                "  <DNS>\n"
                                                                "    <Auto>true</Auto>\n"
                                                                "    <Domain>qxv.local</Domain>\n"
                                                                "  </DNS>\n"));
    EXPECT_FALSE(network.IsChanged());
}

TEST(Network, OptionalNumbersAndStrings)
{
    VpCfg::CNetworkDeviceList devices;
    // MTU holds sixteen bits, so 70000 wraps to 70000 − 65536 = 4464.
    ASSERT_EQ(load(devices, "<NetworkDevices><NetworkDevice number='1'><Name>eth1</Name><MTU>70000</MTU>"
                            "<IPv6>fe80::1</IPv6></NetworkDevice></NetworkDevices>"),
              0);
    VpCfg::CNetworkDevice* device = devices[0];
    ASSERT_NE(device, nullptr);
    EXPECT_EQ(device->MTU, std::optional<std::uint16_t>(4464));
    // Find looks a device up by Name and returns null when no device matches.
    EXPECT_EQ(devices.Find(std::string("eth1")), device);
    EXPECT_EQ(devices.Find(std::string("eth9")), nullptr);

    struct Case
    {
        const char* mtu;
        bool present;
    } cases[] = {{"<MTU>-5</MTU>", false}, {"<MTU>1500</MTU>", true}, {"", false}, {"<MTU/>", false}};
    // The cases run in order on the same device. A negative value, a missing element and an empty
    // element each clear MTU, and 1500 sets it.
    for (const Case& c : cases) {
        ASSERT_EQ(load(devices, std::string("<NetworkDevices><NetworkDevice number='1'>") + c.mtu +
                                    "</NetworkDevice></NetworkDevices>"),
                  0);
        EXPECT_EQ(device->MTU.has_value(), c.present) << c.mtu;
    }

    // An empty string is written as an empty element, which reads back as "no text".
    device->IPv6.clear();
    devices.ClearChangeFlag();
    const std::string text = text_of(devices);
    EXPECT_NE(text.find("<IPv6/>"), std::string::npos);
    device->IPv6 = "kept";
    // Reading <IPv6/> leaves the string as it is and sets no change bit.
    ASSERT_EQ(load(devices, text), 0);
    EXPECT_EQ(device->IPv6, "kept");
    EXPECT_FALSE(devices.IsChanged());
}

TEST(Network, ProxyWrittenOnlyWithAHost)
{
    VpCfg::CNetwork network;
    network.Proxy.Enabled = true;
    const std::string text = text_of(network);
    // With Enabled set but no Host, the Proxy section is left out.
    EXPECT_EQ(text.find("<Proxy>"), std::string::npos);
    VpCfg::CNetwork fresh;
    fresh.Proxy.Enabled = true;
    ASSERT_EQ(load(fresh, text), 0);
    EXPECT_TRUE(fresh.Proxy.Enabled); // Parse of a text without "Proxy" leaves it

    network.Proxy.Host = "proxy";
    network.Proxy.Port = 3128;
    network.NAT.ForwardingAddress = "10.0.0.9";
    network.NAT.PortExceptions = {22, 80};
    VpCfg::CNetwork copy;
    // Once a host is set, Proxy and NAT are written and read back equal. The unset throughput
    // stays absent after the round trip.
    vpcfg_test::expect_round_trip(network, copy);
    EXPECT_EQ(copy.Proxy.Port, std::optional<std::int32_t>(3128));
    EXPECT_EQ(copy.NAT.PortExceptions, (std::vector<std::uint16_t>{22, 80}));
    EXPECT_FALSE(copy.NAT.ThroughputMbps.has_value());
}

TEST(Network, PortExceptionsCollectEveryListInOrder)
{
    VpCfg::CNAT nat;
    // Every PortExceptions element adds its ports in document order. The expected 1, 1 matches
    // 65537 wrapping to 1 in sixteen bits, with the empty Port adding nothing.
    ASSERT_EQ(load(nat, "<NAT><PortExceptions><Port>1</Port><Port/></PortExceptions><ForwardingAddress>x"
                        "</ForwardingAddress><PortExceptions><Port>65537</Port></PortExceptions></NAT>"),
              0);
    EXPECT_EQ(nat.PortExceptions, (std::vector<std::uint16_t>{1, 1}));
    nat.ClearChangeFlag();
    // An empty NAT element clears the port list and marks the section changed.
    ASSERT_EQ(load(nat, "<NAT/>"), 0);
    EXPECT_TRUE(nat.PortExceptions.empty());
    EXPECT_TRUE(nat.IsChanged());
}

TEST(Network, BridgeDevicesAndTheirInterfaces)
{
    const std::string text = "<Network><BridgeDevices><BridgeDevice number='0'><MTU>9000</MTU><Interfaces>"
                             "<Interface number='0'><Index>1</Index></Interface>"
                             "<Interface number='1'><Index>2</Index></Interface>"
                             "</Interfaces></BridgeDevice></BridgeDevices></Network>";
    VpCfg::CNetwork network;
    ASSERT_EQ(load(network, text), 0);
    VpCfg::CBridgeDevice* bridge = network.BridgeDevices[0];
    ASSERT_NE(bridge, nullptr);
    // The bridge's name comes from its number, here br0 for number 0.
    EXPECT_EQ(bridge->Name, "br0");
    EXPECT_EQ(bridge->Interfaces.size(), 2u);

    // Without "Interfaces" the interfaces stay; an empty one removes them all.
    ASSERT_EQ(load(network, "<Network><BridgeDevices><BridgeDevice number='0'/></BridgeDevices></Network>"),
              0);
    EXPECT_EQ(bridge->Interfaces.size(), 2u);
    bridge->ClearChangeFlag();
    bridge->Interfaces.ClearChangeFlag();
    ASSERT_EQ(load(network, "<Network><BridgeDevices><BridgeDevice number='0'><Interfaces/>"
                            "</BridgeDevice></BridgeDevices></Network>"),
              0);
    EXPECT_EQ(bridge->Interfaces.size(), 0u);
    EXPECT_TRUE(bridge->Interfaces.IsChanged());
    EXPECT_FALSE(bridge->IsChanged()); // the bridge does not report its interfaces

    // The MTU survives a load through a temporary and a merge.
    VpCfg::CNetwork merged;
    VpCfg::CNetwork loaded;
    ASSERT_EQ(load(loaded, text), 0);
    // Merging into an empty network takes the bridge with its MTU and both interfaces.
    merged += loaded;
    ASSERT_NE(merged.BridgeDevices[0], nullptr);
    EXPECT_EQ(merged.BridgeDevices[0]->MTU, std::optional<std::uint16_t>(9000));
    EXPECT_EQ(merged.BridgeDevices[0]->Interfaces.size(), 2u);

    merged.ClearChangeFlag();
    // Reading the section's own written text back sets no change bit.
    ASSERT_EQ(load(merged, text_of(merged)), 0);
    EXPECT_FALSE(merged.IsChanged());
}

TEST(Network, DeviceLoadThroughATemporary)
{
    vpcfg_test::TempDir dir;
    VpCfg::CNetworkDevice device;
    device.IPv4 = "10.1.1.1";
    // A missing file returns FileUnreadable and leaves IPv4 untouched.
    EXPECT_EQ(device.Load(dir.file("none").c_str()), VpCfg::ResultCode::FileUnreadable);
    EXPECT_EQ(device.IPv4, "10.1.1.1");
    const std::string text = "<NetworkDevice number='2'><Name>eth2</Name></NetworkDevice>";
    ASSERT_EQ(device.Load(text.data(), static_cast<unsigned>(text.size())), 0);
    EXPECT_EQ(device.IPv4, "0.0.0.0");
    EXPECT_EQ(device.Name, "eth2");
    EXPECT_EQ(device.Number, 2u);
}

} // namespace
