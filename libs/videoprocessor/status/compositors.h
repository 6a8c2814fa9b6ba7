/*
 * Describes compositors and their list. Each CCompositor writes its "number" attribute, then a
 * "Source" child whose word comes from kCompositorSourceWords. CCompositorList, a KeyedList,
 * matches "Compositor" children to held items by number, re-parses the matches in place and
 * appends the rest. It never drops an item that a later document leaves out.
 */
#pragma once
// Video compositors ("Compositors"), kept by number across reads.
#include "status/base_status.h"
#include "status/lists.h"

namespace VpSts {

enum class CompositorSourceType : int
{
    Video = 0,
    Orvane = 1,
    Overlay = 2,
    Chroma = 3,
    Alpha = 4,
    InternalPlayer = 5,
    DefaultPlayer = 6,
    TKRFRenderer = 7,
    Blank = 8,
};

// Each word must stay paired with its enumerator, because Source is read and written through this
// table.
inline constexpr EnumWord<CompositorSourceType> kCompositorSourceWords[] = {
    {CompositorSourceType::Video, "Video"},
    {CompositorSourceType::Orvane, "Orvane"},
    {CompositorSourceType::Overlay, "Overlay"},
    {CompositorSourceType::Chroma, "Chroma"},
    {CompositorSourceType::Alpha, "Alpha"},
    {CompositorSourceType::InternalPlayer, "InternalPlayer"},
    {CompositorSourceType::DefaultPlayer, "DefaultPlayer"},
    {CompositorSourceType::TKRFRenderer, "TKRFRenderer"},
    {CompositorSourceType::Blank, "Blank"}};

class CCompositor : public Declared<CCompositor, CListItem>
{
public:
    CompositorSourceType Source = CompositorSourceType::Video;

    virtual const char* GetNodeName() const { return "Compositor"; }

    template <class V> void Members(V& v)
    {
        CListItem::Members(v);
        v.value("Source", Source, EnumCodec<WordTable<kCompositorSourceWords, 0>>());
    }
};

struct CompositorTraits
{
    static constexpr const char* kList = "Compositors";
    static constexpr const char* kItem = "Compositor";
};

class CCompositorList : public KeyedList<CCompositor, CompositorTraits>
{
};

} // namespace VpSts
