/*
 * Fills in the field tables and kind lists of the network settings: devices, bridges with their
 * interfaces, DNS, NAT and proxy. The device and bridge lists each use a single plain kind. CDNS
 * and CNAT first run the table-driven parse and then read by hand what the table cannot: the DNS
 * addresses held directly under its node, and NAT's list of port exceptions. CNetwork writes Proxy
 * and NAT only when their host or forwarding address is set.
 */
#include "config/network.h"

namespace VpCfg {

const FieldTable<CBridgeInterface>& CBridgeInterface::Fields()
{
    static const FieldTable<CBridgeInterface>& fields = *new FieldTable<CBridgeInterface>{
        VpCfg::Fields<CBridgeInterface>::Value<&CBridgeInterface::Index, Decimal>("Index"),
    };
    return fields;
}

const std::vector<ItemKind<CBridgeInterface>>& BridgeInterfacesListTraits::Kinds()
{
    static const std::vector<ItemKind<CBridgeInterface>>& kinds =
        *new std::vector<ItemKind<CBridgeInterface>>{PlainKind<CBridgeInterface>()};
    return kinds;
}

const FieldTable<CNetworkDevice>& CNetworkDevice::Fields()
{
    using D = CNetworkDevice;
    using F = VpCfg::Fields<D>;
    static const FieldTable<D>& fields = *new FieldTable<D>{
        F::Value<&D::Name, Verbatim>("Name"),
        F::Value<&D::DHCPEnable, TrueFalse>("DHCPEnable"),
        F::Value<&D::IPv4, Verbatim>("IPv4"),
        F::Value<&D::IPv6, Verbatim>("IPv6"),
        F::Value<&D::Gateway, Verbatim>("Gateway"),
        F::Value<&D::SubnetMask, Verbatim>("SubnetMask"),
        VpCfg::Fields<D>::Removable<&D::MTU, Decimal>("MTU"),
    };
    return fields;
}

const FieldTable<CBridgeDevice>& CBridgeDevice::Fields()
{
    // The bridge keeps the read, write and merge hooks of Interfaces, but its is_changed and clear
    // hooks are set to null, so the bridge's change queries and clearing do not pass through the
    // interface list.
    static const FieldTable<CBridgeDevice>& fields = *new FieldTable<CBridgeDevice>{[] {
        Field<CBridgeDevice> f =
            VpCfg::Fields<CBridgeDevice>::Member<&CBridgeDevice::Interfaces>("Interfaces");
        f.is_changed = nullptr;
        f.clear = nullptr;
        return f;
    }()};
    return fields;
}

const std::vector<ItemKind<CNetworkDevice>>& NetworkDeviceListTraits::Kinds()
{
    static const std::vector<ItemKind<CNetworkDevice>>& kinds =
        *new std::vector<ItemKind<CNetworkDevice>>{PlainKind<CNetworkDevice>()};
    return kinds;
}

const std::vector<ItemKind<CBridgeDevice>>& BridgeDeviceListTraits::Kinds()
{
    static const std::vector<ItemKind<CBridgeDevice>>& kinds =
        *new std::vector<ItemKind<CBridgeDevice>>{PlainKind<CBridgeDevice>()};
    return kinds;
}

const FieldTable<CDNS>& CDNS::Fields()
{
    using F = VpCfg::Fields<CDNS>;
    static const FieldTable<CDNS>& fields = *new FieldTable<CDNS>{
        F::Value<&CDNS::Auto, TrueFalse>("Auto"),
        F::Value<&CDNS::Domain, Verbatim>("Domain"),
        VpCfg::Fields<CDNS>::Inline<&CDNS::Addresses>(),
    };
    return fields;
}

int CDNS::Parse(xmlNode* node)
{
    // The table's Inline field has no name. The addresses, which sit directly under the DNS node,
    // are therefore read here from the same node after the named fields.
    CElement::Parse(node);
    Addresses.Parse(node);
    return 0;
}

const FieldTable<CNAT>& CNAT::Fields()
{
    using F = VpCfg::Fields<CNAT>;
    static const FieldTable<CNAT>& fields = *new FieldTable<CNAT>{
        F::Value<&CNAT::ForwardingAddress, Verbatim>("ForwardingAddress"),
        VpCfg::Fields<CNAT>::Removable<&CNAT::ThroughputMbps, Decimal>("ThroughputMbps"),
        [] {
            Field<CNAT> ports;
            ports.name = "PortExceptions"; // read by CNAT::Parse
            // An empty list writes no element. Otherwise each port becomes a Port child, formatted
            // as unsigned decimal.
            ports.write = [](const CNAT& self, xmlNode* parent, const char* name) {
                if (self.PortExceptions.empty())
                    return;
                xmlNode* list = vpxml::add_child(parent, name);
                for (std::uint16_t port : self.PortExceptions)
                    vpxml::add_formatted_child(list, "Port", "%u", static_cast<unsigned>(port));
            };
            ports.merge = &detail::MergeValue<CNAT, &CNAT::PortExceptions>;
            return ports;
        }(),
    };
    return fields;
}

int CNAT::Parse(xmlNode* node)
{
    CElement::Parse(node);
    std::vector<std::uint16_t> ports;
    // Ports from every PortExceptions child are joined in document order. Port elements without
    // text and all other children are skipped.
    for (xmlNode* list = node ? node->children : nullptr; list != nullptr; list = list->next) {
        if (!vpxml::is_element(list, "PortExceptions"))
            continue;
        for (xmlNode* port = list->children; port != nullptr; port = port->next) {
            const char* text = vpxml::is_element(port, "Port") ? vpxml::element_text(port) : nullptr;
            if (text != nullptr)
                ports.push_back(static_cast<std::uint16_t>(vpxml::parse_integer(text)));
        }
    }
    // With no PortExceptions element the list comes out empty, so a stored list is cleared. A
    // different list sets every change bit, replacing the bits the field parse set.
    if (detail::StoreIfDifferent(PortExceptions, ports))
        ChangeFlags = kAllChanged;
    return 0;
}

const FieldTable<CProxy>& CProxy::Fields()
{
    using F = VpCfg::Fields<CProxy>;
    static const FieldTable<CProxy>& fields = *new FieldTable<CProxy>{
        F::Value<&CProxy::Enabled, TrueFalse>("Enabled"),
        F::Value<&CProxy::Host, Verbatim>("Host"),
        VpCfg::Fields<CProxy>::Removable<&CProxy::Port, Decimal>("Port"),
    };
    return fields;
}

const FieldTable<CNetwork>& CNetwork::Fields()
{
    using N = CNetwork;
    using F = VpCfg::Fields<N>;
    static const FieldTable<N>& fields = *new FieldTable<N>{
        F::Member<&N::BridgeDevices>("BridgeDevices"),
        F::Member<&N::NetworkDevices>("NetworkDevices"),
        F::Member<&N::DNS>("DNS"),
        F::Member<&N::Proxy>("Proxy").WrittenIf([](const N& self) { return !self.Proxy.Host.empty(); }),
        F::Member<&N::NAT>("NAT").WrittenIf(
            [](const N& self) { return !self.NAT.ForwardingAddress.empty(); }),
    };
    return fields;
}

} // namespace VpCfg
