/*
 * Declares the channel element and an untyped list of them. The list sits under the element
 * "Channels" and holds one item per "Channel" child.
 */
#pragma once
// Channels: a user-visible name, an input number and the source and target
// rectangles.

#include "config/config_list.h"
#include "config/element_fields.h"
#include "config/list_item.h"
#include "config/picture_settings.h"

#include <cstdint>
#include <string>

namespace VpCfg {

class CChannel : public CElement<CChannel, MergedLoad<CChannel, CListItem>>
{
public:
    static constexpr const char* kNodeName = "Channel";
    static const FieldTable<CChannel>& Fields();

    std::string UserName;
    std::int32_t Input = 0;
    CRect SourceArea;
    CRect TargetArea;
};

struct ChannelListTraits
{
    static constexpr const char* kNodeName = "Channels";
    static constexpr const char* kItemName = "Channel";
    // With no typed kinds, every child becomes a CChannel and is found again by its number alone,
    // since each item's type counts as 0.
    static constexpr bool kTyped = false;
    static const std::vector<ItemKind<CChannel>>& Kinds();
};

class CChannelList : public CConfigList<CChannel, ChannelListTraits>
{
};

} // namespace VpCfg
