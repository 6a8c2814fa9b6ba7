/*
 * Supplies the client field table and a Parse that also reads each client's transports. It lists
 * the kinds a typed client list can make from a child's "type" attribute, and lets the list load
 * and save itself as a document of its own.
 */
#include "config/clients.h"

#include "config/document_io.h"

namespace VpCfg {

const FieldTable<CClient>& CClient::Fields()
{
    static const FieldTable<CClient>& fields = *new FieldTable<CClient>{
        VpCfg::Fields<CClient>::Inline<&CClient::Transports>(),
    };
    return fields;
}

int CClient::Parse(xmlNode* node)
{
    CElement::Parse(node);
    Transports.Parse(node);
    // Always 0; neither the base result nor the transport result is passed on.
    return 0;
}

// No kind here is marked as the fallback, so CopyFrom drops any client that none of these five
// kinds matches.
const std::vector<ItemKind<CClient>>& ClientListTraits::Kinds()
{
    // Most derived first, so that a copy keeps each client's class.
    static const std::vector<ItemKind<CClient>>& kinds = *new std::vector<ItemKind<CClient>>{
        KindOf<CClient, CDimmingEventClient>("DimmingEventClientType"),
        KindOf<CClient, CDCIOEventClient>("DCIOEventClientType"),
        KindOf<CClient, CNTPClient>("NTPClientType"),
        KindOf<CClient, CTPXClient>("AmalgoClientType"),
        KindOf<CClient, CEventClient>("EventClientType"),
    };
    return kinds;
}

int CClientList::Load(const char* text, int length)
{
    return LoadElementDirect(*this, text, length);
}

int CClientList::Save(std::stringstream& stream) const
{
    return SaveElementToStream(*this, stream);
}

} // namespace VpCfg
