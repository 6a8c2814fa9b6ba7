/*
 * Models the network status: CNetwork holds the device list and the DNS server list, and its
 * Members passes both to the visitor as child elements. Items of both lists come from
 * PlainItemTraits, which ignores the node and default-constructs its one item type, so neither
 * list picks a kind per element. CDNS skips the visitor and hands its own element straight to the
 * address list's Parse and Write.
 */
#pragma once
// Network interfaces and DNS servers ("Network").
#include "status/base_status.h"
#include "status/lists.h"
#include "status/outputs.h"

#include <string>

namespace VpSts {

// One DNS server; the address is the element's own text.
class CAddress : public Declared<CAddress, CListItem>
{
public:
    std::string Value;

    template <class V> void Members(V& v)
    {
        CListItem::Members(v);
        v.content(Value);
    }
};

// Name is taken by reference because a string literal cannot be a template argument; that is why
// the element names below are namespace-scope constants.
template <class Item, const char* const& Name> struct PlainItemTraits
{
    static constexpr const char* const& kItem = Name;
    // The node is unused, so each item starts from its member defaults.
    static std::unique_ptr<Item> Make(const xmlNode*) { return std::make_unique<Item>(); }
};

inline constexpr const char* kAddressElement = "Address";
inline constexpr const char* kNetworkDeviceElement = "NetworkDevice";

class CAddressList : public ReplacingList<CAddress, PlainItemTraits<CAddress, kAddressElement>>
{
};

class CDNS : public CBaseStatus
{
public:
    CAddressList Addresses;

    // The address list works on the DNS element itself, with no container element of its own.
    int Parse(xmlNodePtr node) override { return Addresses.Parse(node); }
    int Write(xmlNodePtr node) override { return Addresses.Write(node); }
};

class CNetworkDevice : public Declared<CNetworkDevice, CListItem>
{
public:
    CStat Stat;
    std::string Name;
    std::string IPv6 = "::1/128";
    std::string IPv4 = "0.0.0.0";
    std::string Gateway = "0.0.0.0";
    std::string SubnetMask = "255.255.255.0";
    std::string MAC;

    template <class V> void Members(V& v)
    {
        CListItem::Members(v);
        v.value("Name", Name, Verbatim());
        v.value("MAC", MAC, Verbatim());
        v.value("IPv4", IPv4, Verbatim());
        v.value("IPv6", IPv6, Verbatim());
        v.value("Gateway", Gateway, Verbatim());
        v.value("SubnetMask", SubnetMask, Verbatim());
        v.element("Stat", Stat);
    }
};

// Its own "number" is neither written nor read.
class CNetworkDeviceList
    : public ReplacingList<CNetworkDevice, PlainItemTraits<CNetworkDevice, kNetworkDeviceElement>, CListItem>
{
public:
    CNetworkDevice* Find(uint32_t number) const;
    CNetworkDevice* Find(const std::string& name) const;
};

class CNetwork : public Declared<CNetwork, CBaseStatus>
{
public:
    CDNS DNS;
    CNetworkDeviceList NetworkDevices;

    template <class V> void Members(V& v)
    {
        v.element("NetworkDevices", NetworkDevices);
        v.element("DNS", DNS);
    }
};

} // namespace VpSts
