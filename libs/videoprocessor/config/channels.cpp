/*
 * Gives the channel element its field table, which CElement reads and writes, and gives the
 * channel list its single plain kind. Each "Channel" child is therefore made as a CChannel and
 * matched by number alone.
 */
#include "config/channels.h"

namespace VpCfg {

const FieldTable<CChannel>& CChannel::Fields()
{
    using F = VpCfg::Fields<CChannel>;
    // Built on the first call and never destroyed.
    static const FieldTable<CChannel>& fields = *new FieldTable<CChannel>{
        F::Value<&CChannel::UserName, Verbatim>("UserName"),
        F::Value<&CChannel::Input, Decimal>("Input"),
        F::Member<&CChannel::SourceArea>("SourceArea"),
        F::Member<&CChannel::TargetArea>("TargetArea"),
    };
    return fields;
}

const std::vector<ItemKind<CChannel>>& ChannelListTraits::Kinds()
{
    static const std::vector<ItemKind<CChannel>>& kinds =
        *new std::vector<ItemKind<CChannel>>{PlainKind<CChannel>()};
    return kinds;
}

} // namespace VpCfg
