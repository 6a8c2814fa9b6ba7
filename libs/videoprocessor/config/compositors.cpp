#include "config/compositors.h"

namespace VpCfg {
namespace {

struct CompositorSourceTable : EnumWords
{
    static constexpr EnumText kWrite[] = {
        {0, "Video"},          {1, "Orvane"},        {2, "Overlay"},      {3, "Chroma"}, {4, "Alpha"},
        {5, "InternalPlayer"}, {6, "DefaultPlayer"}, {7, "TKRFRenderer"}, {8, "Blank"},
    };
    static constexpr int kWriteOther = CompositorVideo;
};

using SourceCodec = EnumCodec<CompositorSourceTable>;

} // namespace

const FieldTable<CCompositor>& CCompositor::Fields()
{
    static const FieldTable<CCompositor> fields{
        VpCfg::Fields<CCompositor>::Value<&CCompositor::Source, SourceCodec>("Source"),
    };
    return fields;
}

std::string CCompositor::GetSourceString() const
{
    const char* word = SourceCodec::Word(Source);
    return word != nullptr ? word : "";
}

const std::vector<ItemKind<CCompositor>>& CompositorListTraits::Kinds()
{
    static const std::vector<ItemKind<CCompositor>> kinds{PlainKind<CCompositor>()};
    return kinds;
}

} // namespace VpCfg
