/*
 * Field tables for the sign output and the table of output kinds that a typed output list uses to
 * make each output from its "xsi:type" text. WriteImpl writes the output's number, then its type
 * text, then every field of the table not marked NotWritten. Both output classes pass through
 * WriteImpl and differ only in the type text they hand it.
 */
#include "config/outputs.h"

namespace VpCfg {

const FieldTable<CVessix6Output>& CVessix6Output::Fields()
{
    // Frame rate, intensity, module and interleave are read and merged but
    // never written.
    using O = CVessix6Output;
    using F = VpCfg::Fields<O>;
    // Allocated once and never destroyed, so the returned reference stays valid even while other
    // statics are torn down at exit.
    static const FieldTable<O>& fields = *new FieldTable<O>{
        F::Value<&O::FaceEnable, Hex<4>>("FaceEnable"),
        F::Member<&O::DisplayInterfaces>("DisplayInterfaces"),
        F::Member<&O::Dimming>("Dimming"),
        F::Member<&O::Gamma>("Gamma"),
        F::Member<&O::ColorCorrection>("ColorCorrection"),
        F::Member<&O::Module>("Module").NotWritten(),
        F::Member<&O::Interleave>("Interleave").NotWritten(),
        F::Member<&O::SignRect>("SignRect"),
        F::Member<&O::Redundancy>("Redundancy"),
        F::Value<&O::FrameRate, Fixed6>("FrameRate").NotWritten(),
        F::Value<&O::Intensity, SignedDecimal>("Intensity").NotWritten(),
    };
    return fields;
}

int CVessix6Output::WriteImpl(xmlNode* node, const char* type) const
{
    WriteNumber(node);
    // A null type writes no "xsi:type" attribute at all.
    if (type != nullptr)
        vpxml::set_attribute(node, "xsi:type", type);
    WriteFields(*this, node, Fields());
    return 0;
}

const std::vector<ItemKind<COutput>>& OutputListTraits::Kinds()
{
    // The most derived class first: a copy keeps each output's class.
    static const std::vector<ItemKind<COutput>>& kinds = *new std::vector<ItemKind<COutput>>{
        KindOf<COutput, ImageControllerOutput>("ImageControllerType"),
        KindOf<COutput, CVessix6Output>("Vessix6Type"),
    };
    return kinds;
}

} // namespace VpCfg
