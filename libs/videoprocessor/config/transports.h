#pragma once
// Network endpoints of the document (transports) and the services the video
// processor offers, each reached through one transport.

#include "config/config_list.h"
#include "config/element_fields.h"
#include "config/list_item.h"

#include <cstdint>
#include <string>

namespace VpCfg {

enum TransportType
{
    HttpTransport = 0,
};

enum ServiceType
{
    ManagementService = 0,
};

/// A scheme, host, port and path; element "Transport".
class CTransport : public CElement<CTransport, CListItem>
{
public:
    static constexpr const char* kNodeName = "Transport";
    static const FieldTable<CTransport>& Fields();
    virtual TransportType GetType() const = 0;

    std::uint16_t Port = 80;
    std::string Scheme = "http";
    std::string Host;
    std::string Path;
};

class CHTTPTransport : public CTransport
{
public:
    static constexpr TransportType kType = HttpTransport;
    TransportType GetType() const override { return kType; }
    const char* TypeText() const override { return "HttpTransportType"; }
};

struct TransportListTraits
{
    static constexpr const char* kNodeName = "NetworkDeviceList";
    static constexpr const char* kItemName = "Transport";
    static constexpr bool kTyped = true;
    static const std::vector<ItemKind<CTransport>>& Kinds();
};

/// Transports read from and written into the children of their holder's
/// element (a "Client"); the list has no element of its own.
class CTransportList : public CConfigList<CTransport, TransportListTraits>
{
};

/// A service of the video processor; element "Service".
class CService : public CElement<CService, CListItem>
{
public:
    static constexpr const char* kNodeName = "Service";
    static const FieldTable<CService>& Fields();
    virtual ServiceType GetType() const = 0;

    CHTTPTransport Transport;
};

class CManagementService : public CService
{
public:
    static constexpr ServiceType kType = ManagementService;
    ServiceType GetType() const override { return kType; }
    const char* TypeText() const override { return "ManagementServiceType"; }
};

struct ServiceListTraits
{
    static constexpr const char* kNodeName = "Services";
    static constexpr const char* kItemName = "Service";
    static constexpr bool kTyped = true;
    static const std::vector<ItemKind<CService>>& Kinds();
};

class CServiceList : public CConfigList<CService, ServiceListTraits>
{
};

} // namespace VpCfg
