#pragma once
// The video processor's own network set-up: network and bridge devices, name
// resolution, address translation and an outgoing proxy. Only recorded here;
// nothing applies it to the operating system.

#include "config/address_list.h"
#include "config/config_list.h"
#include "config/element_fields.h"
#include "config/list_item.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace VpCfg {

/// Default domain of the display's local network.
constexpr const char* kDefaultDnsDomain = "qxv.local";

/// A list whose items can also be found by their Name.
template <class Item, class Traits> class CNamedList : public CConfigList<Item, Traits>
{
public:
    using CConfigList<Item, Traits>::Find;
    /// The first item whose Name equals `name`, or null.
    Item* Find(const std::string& name) const
    {
        for (const auto& item : this->Items) {
            if (item->Name == name)
                return item.get();
        }
        return nullptr;
    }
};

class CBridgeInterface : public CElement<CBridgeInterface, CListItem>
{
public:
    static constexpr const char* kNodeName = "Interface";
    static const FieldTable<CBridgeInterface>& Fields();

    std::int32_t Index = 0;
};

struct BridgeInterfacesListTraits
{
    static constexpr const char* kNodeName = "Interfaces";
    static constexpr const char* kItemName = "Interface";
    static constexpr bool kTyped = false;
    static const std::vector<ItemKind<CBridgeInterface>>& Kinds();
};

class CBridgeInterfacesList : public CConfigList<CBridgeInterface, BridgeInterfacesListTraits>
{
};

class CNetworkDevice : public CElement<CNetworkDevice, MergedLoad<CNetworkDevice, CListItem>>
{
public:
    static constexpr const char* kNodeName = "NetworkDevice";
    static const FieldTable<CNetworkDevice>& Fields();

    std::string Name = "eth0";
    bool DHCPEnable = true;
    std::string IPv4 = "0.0.0.0";
    std::string IPv6;
    std::string Gateway = "0.0.0.0";
    std::string SubnetMask = "255.255.255.0";
    std::optional<std::uint16_t> MTU;
};

/// A bridge over numbered interfaces. Its interface list's changes are
/// neither reported nor cleared by the bridge device.
class CBridgeDevice : public CElement<CBridgeDevice, CNetworkDevice>
{
public:
    static constexpr const char* kNodeName = "BridgeDevice";
    static const FieldTable<CBridgeDevice>& Fields();
    CBridgeDevice()
    {
        Name = "br0";
        ChangeFlags = kAllChanged;
    }

    CBridgeInterfacesList Interfaces;
};

struct NetworkDeviceListTraits
{
    static constexpr const char* kNodeName = "NetworkDevices";
    static constexpr const char* kItemName = "NetworkDevice";
    static constexpr bool kTyped = false;
    static const std::vector<ItemKind<CNetworkDevice>>& Kinds();
};

class CNetworkDeviceList : public CNamedList<CNetworkDevice, NetworkDeviceListTraits>
{
};

struct BridgeDeviceListTraits
{
    static constexpr const char* kNodeName = "BridgeDevices";
    static constexpr const char* kItemName = "BridgeDevice";
    static constexpr bool kTyped = false;
    static const std::vector<ItemKind<CBridgeDevice>>& Kinds();
};

class CBridgeDeviceList : public CNamedList<CBridgeDevice, BridgeDeviceListTraits>
{
};

/// Name resolution; its server addresses are "Address" children of "DNS".
class CDNS : public CElement<CDNS>
{
public:
    static constexpr const char* kNodeName = "DNS";
    static const FieldTable<CDNS>& Fields();
    int Parse(xmlNode* node) override;

    bool Auto = true;
    std::string Domain = kDefaultDnsDomain;
    CAddressList Addresses;
};

class CNAT : public CElement<CNAT>
{
public:
    static constexpr const char* kNodeName = "NAT";
    static const FieldTable<CNAT>& Fields();
    /// The values, then the ports of every "PortExceptions" child in order.
    int Parse(xmlNode* node) override;

    std::string ForwardingAddress;
    std::optional<std::uint16_t> ThroughputMbps;
    std::vector<std::uint16_t> PortExceptions;
};

class CProxy : public CElement<CProxy>
{
public:
    static constexpr const char* kNodeName = "Proxy";
    static const FieldTable<CProxy>& Fields();

    bool Enabled = false;
    std::string Host;
    std::optional<std::int32_t> Port;
};

class CNetwork : public CElement<CNetwork>
{
public:
    static constexpr const char* kNodeName = "Network";
    static const FieldTable<CNetwork>& Fields();

    CBridgeDeviceList BridgeDevices;
    CNetworkDeviceList NetworkDevices;
    CDNS DNS;
    CProxy Proxy;
    CNAT NAT;
};

} // namespace VpCfg
