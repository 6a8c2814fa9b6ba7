#include "config/picture_settings.h"

#include "config/document_io.h"

namespace VpCfg {
namespace {

struct GammaMethodTable : EnumWords
{
    static constexpr EnumText kWrite[] = {{0, "Value"}, {1, "Points"}};
    static constexpr EnumText kRead[] = {{0, "Value"}, {1, "Point"}};
};

} // namespace

const FieldTable<CGamma>& CGamma::Fields()
{
    using F = VpCfg::Fields<CGamma>;
    static const FieldTable<CGamma> fields{
        F::Value<&CGamma::Method, EnumCodec<GammaMethodTable>>("Method"),
        F::Value<&CGamma::Value, Float1Text>("Value"),
    };
    return fields;
}

int CGamma::Load(const char* text, int length)
{
    return LoadElementDirect(*this, text, length);
}

int CGamma::Save(std::stringstream& stream) const
{
    return SaveElementToStream(*this, stream);
}

const FieldTable<CColorCorrection>& CColorCorrection::Fields()
{
    using C = CColorCorrection;
    using F = VpCfg::Fields<C>;
    static const FieldTable<C> fields{
        F::Value<&C::Rr, SignedText>("Rr"), F::Value<&C::Rg, SignedText>("Rg"),
        F::Value<&C::Rb, SignedText>("Rb"), F::Value<&C::Gr, SignedText>("Gr"),
        F::Value<&C::Gg, SignedText>("Gg"), F::Value<&C::Gb, SignedText>("Gb"),
        F::Value<&C::Br, SignedText>("Br"), F::Value<&C::Bg, SignedText>("Bg"),
        F::Value<&C::Bb, SignedText>("Bb"),
    };
    return fields;
}

int CColorCorrection::Load(const char* text, int length)
{
    return LoadElementDirect(*this, text, length);
}

int CColorCorrection::Save(std::stringstream& stream) const
{
    return SaveElementToStream(*this, stream);
}

const FieldTable<CModule>& CModule::Fields()
{
    using F = VpCfg::Fields<CModule>;
    static const FieldTable<CModule> fields{
        F::Value<&CModule::Pitch, Float1Text>("Pitch"),
        F::Value<&CModule::Height, SignedText>("Height"),
        F::Value<&CModule::Width, SignedText>("Width"),
    };
    return fields;
}

const FieldTable<CInterleave>& CInterleave::Fields()
{
    using F = VpCfg::Fields<CInterleave>;
    static const FieldTable<CInterleave> fields{
        F::Value<&CInterleave::Enabled, FlagText>("Enabled"),
        F::Value<&CInterleave::Height, UnsignedText>("Height"),
        F::Value<&CInterleave::Width, UnsignedText>("Width"),
        F::Value<&CInterleave::Mask, Hex64Text>("Mask"),
    };
    return fields;
}

const FieldTable<CRedundancy>& CRedundancy::Fields()
{
    using F = VpCfg::Fields<CRedundancy>;
    static const FieldTable<CRedundancy> fields{
        F::Value<&CRedundancy::SilencedMode, FlagText>("SilencedMode"),
        F::Value<&CRedundancy::PortDisable, Hex16Text>("PortDisable"),
    };
    return fields;
}

const FieldTable<CArea>& CArea::Fields()
{
    using F = VpCfg::Fields<CArea>;
    static const FieldTable<CArea> fields{
        F::Value<&CArea::Height, UnsignedText>("Height"),
        F::Value<&CArea::Width, UnsignedText>("Width"),
    };
    return fields;
}

const FieldTable<CRect>& CRect::Fields()
{
    // Height and Width belong to the area part.
    using F = VpCfg::Fields<CRect>;
    static const FieldTable<CRect> fields{
        F::Value<&CRect::Top, SignedText>("Top"),
        F::Value<&CRect::Left, SignedText>("Left"),
    };
    return fields;
}

int CRect::Write(xmlNode* node) const
{
    WriteFields(*this, node, Fields());
    WriteFields<CArea>(*this, node, CArea::Fields());
    return 0;
}

} // namespace VpCfg
