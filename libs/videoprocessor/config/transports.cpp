/*
 * Field tables and list kinds for transports and services. Each Fields() builds its table once on
 * the first call and returns the same table afterwards. Each Kinds() ties an xsi:type text to the
 * concrete class the typed list makes for it.
 */
#include "config/transports.h"

namespace VpCfg {

const FieldTable<CTransport>& CTransport::Fields()
{
    using F = VpCfg::Fields<CTransport>;
    // Port goes through SignedDecimal into a 16-bit field, so -1 becomes 65535. Scheme, Host and
    // Path are written only when not empty, and a missing element leaves its field unchanged.
    static const FieldTable<CTransport>& fields = *new FieldTable<CTransport>{
        F::Value<&CTransport::Port, SignedDecimal>("Port"),
        F::Value<&CTransport::Scheme, Verbatim>("Scheme").WrittenIf(
            &NotEmpty<CTransport, &CTransport::Scheme>),
        F::Value<&CTransport::Host, Verbatim>("Host").WrittenIf(&NotEmpty<CTransport, &CTransport::Host>),
        F::Value<&CTransport::Path, Verbatim>("Path").WrittenIf(&NotEmpty<CTransport, &CTransport::Path>),
    };
    return fields;
}

const std::vector<ItemKind<CTransport>>& TransportListTraits::Kinds()
{
    static const std::vector<ItemKind<CTransport>>& kinds = *new std::vector<ItemKind<CTransport>>{
        KindOf<CTransport, CHTTPTransport>("HttpTransportType"),
    };
    return kinds;
}

// Fields a later Transport child lacks, such as Port, keep the value an earlier child gave.
const FieldTable<CService>& CService::Fields()
{
    // Every "Transport" child is read into the one transport, whatever its type.
    static const FieldTable<CService>& fields = *new FieldTable<CService>{
        VpCfg::Fields<CService>::Member<&CService::Transport>("Transport"),
    };
    return fields;
}

const std::vector<ItemKind<CService>>& ServiceListTraits::Kinds()
{
    // Only "ManagementServiceType" is known; the tests show that an item matching no kind is
    // skipped.
    static const std::vector<ItemKind<CService>>& kinds = *new std::vector<ItemKind<CService>>{
        KindOf<CService, CManagementService>("ManagementServiceType"),
    };
    return kinds;
}

} // namespace VpCfg
