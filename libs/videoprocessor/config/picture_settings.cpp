/*
 * Field tables of the picture value elements, lone-document Load and Save for gamma and colour
 * correction, and CRect's writer. CRect's writer joins its own position table with the inherited
 * area table. Each table is built on first use and kept for the rest of the run.
 */
#include "config/picture_settings.h"

#include "config/document_io.h"

namespace VpCfg {
namespace {

// The two tables differ for method 1: kWrite gives "Points" and kRead gives "Point", while method
// 0 is "Value" in both.
struct GammaMethodTable : EnumWords
{
    static constexpr EnumWord<int> kWrite[] = {{0, "Value"}, {1, "Points"}};
    static constexpr EnumWord<int> kRead[] = {{0, "Value"}, {1, "Point"}};
};

} // namespace

const FieldTable<CGamma>& CGamma::Fields()
{
    using F = VpCfg::Fields<CGamma>;
    static const FieldTable<CGamma>& fields = *new FieldTable<CGamma>{
        F::Value<&CGamma::Method, EnumCodec<GammaMethodTable>>("Method"),
        F::Value<&CGamma::Value, Fixed1>("Value"),
    };
    return fields;
}

int CGamma::Load(const char* text, int length)
{
    return LoadElementDirect(*this, text, length);
}

// An overload beside the inherited CBaseConfig::Save, which the header's using-declaration keeps
// visible.
int CGamma::Save(std::stringstream& stream) const
{
    return SaveElementToStream(*this, stream);
}

const FieldTable<CColorCorrection>& CColorCorrection::Fields()
{
    using C = CColorCorrection;
    using F = VpCfg::Fields<C>;
    // Each of the nine coefficients is an int16 read and written as a signed decimal.
    static const FieldTable<C>& fields = *new FieldTable<C>{
        F::Value<&C::Rr, SignedDecimal>("Rr"), F::Value<&C::Rg, SignedDecimal>("Rg"),
        F::Value<&C::Rb, SignedDecimal>("Rb"), F::Value<&C::Gr, SignedDecimal>("Gr"),
        F::Value<&C::Gg, SignedDecimal>("Gg"), F::Value<&C::Gb, SignedDecimal>("Gb"),
        F::Value<&C::Br, SignedDecimal>("Br"), F::Value<&C::Bg, SignedDecimal>("Bg"),
        F::Value<&C::Bb, SignedDecimal>("Bb"),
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
    static const FieldTable<CModule>& fields = *new FieldTable<CModule>{
        F::Value<&CModule::Pitch, Fixed1>("Pitch"),
        F::Value<&CModule::Height, SignedDecimal>("Height"),
        F::Value<&CModule::Width, SignedDecimal>("Width"),
    };
    return fields;
}

const FieldTable<CInterleave>& CInterleave::Fields()
{
    using F = VpCfg::Fields<CInterleave>;
    static const FieldTable<CInterleave>& fields = *new FieldTable<CInterleave>{
        F::Value<&CInterleave::Enabled, TrueFalse>("Enabled"),
        F::Value<&CInterleave::Height, Decimal>("Height"),
        F::Value<&CInterleave::Width, Decimal>("Width"),
        F::Value<&CInterleave::Mask, Hex<16>>("Mask"),
    };
    return fields;
}

const FieldTable<CRedundancy>& CRedundancy::Fields()
{
    using F = VpCfg::Fields<CRedundancy>;
    static const FieldTable<CRedundancy>& fields = *new FieldTable<CRedundancy>{
        F::Value<&CRedundancy::SilencedMode, TrueFalse>("SilencedMode"),
        F::Value<&CRedundancy::PortDisable, Hex<4>>("PortDisable"),
    };
    return fields;
}

const FieldTable<CArea>& CArea::Fields()
{
    using F = VpCfg::Fields<CArea>;
    static const FieldTable<CArea>& fields = *new FieldTable<CArea>{
        F::Value<&CArea::Height, Decimal>("Height"),
        F::Value<&CArea::Width, Decimal>("Width"),
    };
    return fields;
}

const FieldTable<CRect>& CRect::Fields()
{
    // Height and Width belong to the area part.
    using F = VpCfg::Fields<CRect>;
    static const FieldTable<CRect>& fields = *new FieldTable<CRect>{
        F::Value<&CRect::Top, SignedDecimal>("Top"),
        F::Value<&CRect::Left, SignedDecimal>("Left"),
    };
    return fields;
}

// CRect's own table holds only Top and Left, so without the second call a rectangle would be
// written with no size.
int CRect::Write(xmlNode* node) const
{
    WriteFields(*this, node, Fields());
    // The explicit template argument applies the CArea table to the CArea base of this object.
    WriteFields<CArea>(*this, node, CArea::Fields());
    return 0;
}

} // namespace VpCfg
