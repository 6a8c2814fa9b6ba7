/*
 * Supplies the field tables and kind lists of digital input and output points, and the bodies of
 * IOList. IOList forwards parsing, writing, merging and change tracking to whichever of its two
 * lists exist. Every field of both point types uses change bit 0. A point's TypeText looks its
 * GetType number up in its traits' kind list. IsChanged latches any output point's change into the
 * output list's flag, and ClearChangeFlag resets it.
 */
#include "config/io_points.h"

namespace VpCfg {

const FieldTable<BaseInputType>& BaseInputType::Fields()
{
    using P = BaseInputType;
    using F = VpCfg::Fields<P>;
    static const FieldTable<P>& fields = *new FieldTable<P>{
        F::Value<&P::Index, SignedDecimal>("Index").Bits(0),
        F::Value<&P::Active, EnumCodec<InputActiveWords>>("Active").Bits(0),
        F::Value<&P::Label, Verbatim>("Label").Bits(0),
    };
    return fields;
}

const char* BaseInputType::TypeText() const
{
    return KindText(InputPointTraits::Kinds(), GetType());
}

const FieldTable<BaseOutputType>& BaseOutputType::Fields()
{
    // Reading Enabled sets no bit; merging a different one marks the point.
    using P = BaseOutputType;
    using F = VpCfg::Fields<P>;
    static const FieldTable<P>& fields = *new FieldTable<P>{
        F::Value<&P::Enabled, StrictTrueFalse>("Enabled").ParseBits(0),
        F::Value<&P::Index, SignedDecimal>("Index").Bits(0),
        F::Value<&P::Label, Verbatim>("Label").Bits(0),
    };
    return fields;
}

const char* BaseOutputType::TypeText() const
{
    return KindText(OutputPointTraits::Kinds(), GetType());
}

const std::vector<ItemKind<BaseInputType>>& InputPointTraits::Kinds()
{
    using B = BaseInputType;
    // Entries follow the classes' type numbers, from 0 for BaseInputType itself, which has no
    // text, up to 12 for InvalidInputType.
    static const std::vector<ItemKind<B>>& kinds = *new std::vector<ItemKind<B>>{
        KindOf<B, BaseInputType>(nullptr),
        KindOf<B, GeneralPurposeInputType>("GeneralPurposeInputType"),
        KindOf<B, AirflowSensorInputType>("AirflowSensorInputType"),
        KindOf<B, CDoorSensorInputType>("DoorSensorInputType"),
        KindOf<B, SurgeSuppressorInputType>("SurgeSuppressorInputType"),
        KindOf<B, CIntakeFanStatusRelayInputType>("IntakeFanStatusRelayInputType"),
        KindOf<B, CFrontFanStatusRelayInputType>("FrontFanStatusRelayInputType"),
        KindOf<B, CPixelFanStatusRelayInputType>("PixelFanStatusRelayInputType"),
        KindOf<B, CFanPowerSenseInputType>("FanPowerSenseInputType"),
        KindOf<B, CPowerSupplyStatusRelayInputType>("PowerSupplyStatusRelayInputType"),
        KindOf<B, CMaintHeaterStatusRelayInputType>("MaintenanceHeaterStatusRelayInputType"),
        KindOf<B, CHeaterStatusRelayInputType>("HeaterStatusRelayInputType"),
        KindOf<B, InvalidInputType>("InvalidInputType").AsFallback(),
    };
    return kinds;
}

const std::vector<ItemKind<BaseOutputType>>& OutputPointTraits::Kinds()
{
    using B = BaseOutputType;
    static const std::vector<ItemKind<B>>& kinds = *new std::vector<ItemKind<B>>{
        KindOf<B, BaseOutputType>(nullptr),
        KindOf<B, CIntakeFanOutputType>("IntakeFanOutputType"),
        KindOf<B, CPixelFanOutputType>("PixelFanOutputType"),
        KindOf<B, CFrontFanOutputType>("FrontFanOutputType"),
        KindOf<B, CGenOneBeaconOutputType>("GenOneBeaconOutputType"),
        KindOf<B, CMaintHeaterOutputType>("MaintenanceHeaterOutputType"),
        KindOf<B, CHeaterOutputType>("HeaterOutputType"),
        KindOf<B, CGeneralPurposeOutputType>("GeneralPurposeOutputType"),
        KindOf<B, CAuxiliaryOutputType>("AuxiliaryOutputType"),
        KindOf<B, CFaultOkLedOutputType>("FaultOkLedOutputType"),
        KindOf<B, CCurrentMessageOutputType>("CurrentMessageOutputType"),
        KindOf<B, InvalidOutputType>("InvalidOutputType").AsFallback(),
    };
    return kinds;
}

bool IOList::IsChanged() const
{
    // A changed input list returns at once, before any output point is checked or latched. Input
    // points are never asked one by one.
    if (Inputs && Inputs->Changed)
        return true;
    if (!Outputs)
        return false;
    // Outputs is only a pointer here, so this const method can still set the list's flag. There is
    // no early exit: if only point 2 has changed, the flag is set and stays set after that point's
    // own flag clears, until ClearChangeFlag runs.
    for (unsigned i = 0; i < Outputs->size(); ++i) {
        if ((*Outputs)[i]->IsChanged())
            Outputs->Changed = true;
    }
    return Outputs->Changed;
}

void IOList::ClearChangeFlag()
{
    if (Inputs)
        Inputs->Changed = false;
    if (Outputs) {
        // Only output points that report a change are cleared one by one. Input points keep their
        // own flags, and only the input list's flag is reset.
        for (unsigned i = 0; i < Outputs->size(); ++i) {
            BaseOutputType* point = (*Outputs)[i];
            if (point->IsChanged())
                point->ClearChangeFlag();
        }
        Outputs->Changed = false;
    }
}

void IOList::ParseLists(xmlNode* holder)
{
    InputListType::Points inputs;
    OutputListType::Points outputs;
    // A null holder runs no loop, so both existing lists are then set from empty vectors and
    // emptied.
    for (xmlNode* child = holder ? holder->children : nullptr; child != nullptr; child = child->next) {
        if (Inputs && vpxml::is_element(child, InputPointTraits::kListName))
            Inputs->Parse(child, inputs);
        else if (Outputs && vpxml::is_element(child, OutputPointTraits::kListName))
            Outputs->Parse(child, outputs);
    }
    // Points that Set refuses stay in the vectors and are destroyed with them.
    if (Inputs)
        Inputs->Set(inputs);
    if (Outputs)
        Outputs->Set(outputs);
}

void IOList::WriteLists(xmlNode* holder) const
{
    // Inputs are written before Outputs, and a missing list writes nothing.
    if (Inputs)
        Inputs->Write(holder);
    if (Outputs)
        Outputs->Write(holder);
}

void IOList::MergeLists(const IOList& other)
{
    // A list missing on either side is left as it is.
    if (Inputs && other.Inputs)
        *Inputs += *other.Inputs;
    if (Outputs && other.Outputs)
        *Outputs += *other.Outputs;
}

} // namespace VpCfg
