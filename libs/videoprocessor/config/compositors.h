#pragma once
// Compositors: each names the source it shows.

#include "config/config_list.h"
#include "config/element_fields.h"
#include "config/list_item.h"

#include <cstdint>
#include <string>

namespace VpCfg {

enum CompositorSourceType
{
    CompositorVideo = 0,
    CompositorOrvane = 1,
    CompositorOverlay = 2,
    CompositorChroma = 3,
    CompositorAlpha = 4,
    CompositorInternalPlayer = 5,
    CompositorDefaultPlayer = 6,
    CompositorTKRFRenderer = 7,
    CompositorBlank = 8,
};

class CCompositor : public CElement<CCompositor, MergedLoad<CCompositor, CListItem>>
{
public:
    static constexpr const char* kNodeName = "Compositor";
    static const FieldTable<CCompositor>& Fields();

    /// The source's word, or an empty string for a code outside the table.
    std::string GetSourceString() const;

    std::int32_t Source = CompositorVideo;
};

struct CompositorListTraits
{
    static constexpr const char* kNodeName = "Compositors";
    static constexpr const char* kItemName = "Compositor";
    static constexpr bool kTyped = false;
    static const std::vector<ItemKind<CCompositor>>& Kinds();
};

class CCompositorList : public CConfigList<CCompositor, CompositorListTraits>
{
};

} // namespace VpCfg
