#pragma once
// Outside parties the video processor reaches (time, display manager and
// event clients), each with the transports it is reached through.

#include "config/transports.h"

namespace VpCfg {

enum ClientType
{
    NTPClient = 0,
    TPXClient = 1,
    EventClient = 2,
    DimmingEventClient = 3,
    DCIOEventClient = 4,
};

/// A client; element "Client" whose "Transport" children are its transports.
class CClient : public CElement<CClient, CListItem>
{
public:
    static constexpr const char* kNodeName = "Client";
    static const FieldTable<CClient>& Fields();
    virtual ClientType GetType() const = 0;

    int Parse(xmlNode* node) override;

    CTransportList Transports;
};

template <ClientType Type, class Base = CClient> class CClientKind : public Base
{
public:
    static constexpr ClientType kType = Type;
    ClientType GetType() const override { return Type; }
};

class CNTPClient : public CClientKind<NTPClient>
{
public:
    const char* TypeText() const override { return "NTPClientType"; }
};

class CTPXClient : public CClientKind<TPXClient>
{
public:
    const char* TypeText() const override { return "AmalgoClientType"; }
};

class CEventClient : public CClientKind<EventClient>
{
public:
    const char* TypeText() const override { return "EventClientType"; }
};

class CDimmingEventClient : public CClientKind<DimmingEventClient, CEventClient>
{
public:
    const char* TypeText() const override { return "DimmingEventClientType"; }
};

class CDCIOEventClient : public CClientKind<DCIOEventClient, CEventClient>
{
public:
    const char* TypeText() const override { return "DCIOEventClientType"; }
};

struct ClientListTraits
{
    static constexpr const char* kNodeName = "Clients";
    static constexpr const char* kItemName = "Client";
    static constexpr bool kTyped = true;
    static const std::vector<ItemKind<CClient>>& Kinds();
};

class CClientList : public CConfigList<CClient, ClientListTraits>
{
public:
    /// Parses text straight into the list (no temporary): what Parse
    /// returns, or -1 when the text does not parse.
    int Load(const char* text, int length);
    /// Writes the list as a document with the root element "Clients".
    int Save(std::stringstream& stream) const;
    using CConfigList::Save;
};

} // namespace VpCfg
