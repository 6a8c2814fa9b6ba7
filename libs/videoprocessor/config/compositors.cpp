/*
 * Maps compositor source codes to the words stored in the document through SourceCodec, which
 * serves both the "Source" field and GetSourceString. It also gives the compositor list its single
 * plain kind, so compositors are matched by number alone.
 */
#include "config/compositors.h"

namespace VpCfg {
namespace {

struct CompositorSourceTable : EnumWords
{
    // One word per source code, covering every value of CompositorSourceType from 0 to 8.
    static constexpr EnumWord<CompositorSourceType> kWrite[] = {
        {CompositorVideo, "Video"},
        {CompositorOrvane, "Orvane"},
        {CompositorOverlay, "Overlay"},
        {CompositorChroma, "Chroma"},
        {CompositorAlpha, "Alpha"},
        {CompositorInternalPlayer, "InternalPlayer"},
        {CompositorDefaultPlayer, "DefaultPlayer"},
        {CompositorTKRFRenderer, "TKRFRenderer"},
        {CompositorBlank, "Blank"},
    };
    // Set to CompositorVideo, the same value a new compositor's Source starts with.
    static constexpr int kWriteOther = CompositorVideo;
};

using SourceCodec = EnumCodec<CompositorSourceTable>;

} // namespace

const FieldTable<CCompositor>& CCompositor::Fields()
{
    static const FieldTable<CCompositor>& fields = *new FieldTable<CCompositor>{
        VpCfg::Fields<CCompositor>::Value<&CCompositor::Source, SourceCodec>("Source"),
    };
    return fields;
}

std::string CCompositor::GetSourceString() const
{
    // Word gives null for a code outside the table, for example Source = 9.
    const char* word = SourceCodec::Word(Source);
    // The null check means no std::string is ever built from a null pointer; such a code yields
    // "".
    return word != nullptr ? word : "";
}

const std::vector<ItemKind<CCompositor>>& CompositorListTraits::Kinds()
{
    static const std::vector<ItemKind<CCompositor>>& kinds =
        *new std::vector<ItemKind<CCompositor>>{PlainKind<CCompositor>()};
    return kinds;
}

} // namespace VpCfg
