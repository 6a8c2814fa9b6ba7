#include "config/io_points.h"

namespace VpCfg {
namespace {

constexpr EnumText kInputTypeTexts[] = {
    {1, "GeneralPurposeInputType"},
    {2, "AirflowSensorInputType"},
    {3, "DoorSensorInputType"},
    {4, "SurgeSuppressorInputType"},
    {5, "IntakeFanStatusRelayInputType"},
    {6, "FrontFanStatusRelayInputType"},
    {7, "PixelFanStatusRelayInputType"},
    {8, "FanPowerSenseInputType"},
    {9, "PowerSupplyStatusRelayInputType"},
    {10, "MaintenanceHeaterStatusRelayInputType"},
    {11, "HeaterStatusRelayInputType"},
    {12, "InvalidInputType"},
};

constexpr EnumText kOutputTypeTexts[] = {
    {1, "IntakeFanOutputType"},       {2, "PixelFanOutputType"},          {3, "FrontFanOutputType"},
    {4, "GenOneBeaconOutputType"},    {5, "MaintenanceHeaterOutputType"}, {6, "HeaterOutputType"},
    {7, "GeneralPurposeOutputType"},  {8, "AuxiliaryOutputType"},         {9, "FaultOkLedOutputType"},
    {10, "CurrentMessageOutputType"}, {11, "InvalidOutputType"},
};

/// A kind the list's Parse makes from its type text.
template <class Point, class K, std::size_t N> ItemKind<Point> Parsed(const EnumText (&table)[N])
{
    return KindOf<Point, K>(WordOf(table, K::kType));
}

} // namespace

const FieldTable<BaseInputType>& BaseInputType::Fields()
{
    using P = BaseInputType;
    using F = VpCfg::Fields<P>;
    static const FieldTable<P> fields{
        F::Value<&P::Index, SignedDecimal>("Index").Bits(0),
        F::Value<&P::Active, EnumCodec<InputActiveWords>>("Active").Bits(0),
        F::Value<&P::Label, Verbatim>("Label").Bits(0),
    };
    return fields;
}

const char* BaseInputType::TypeText() const
{
    return WordOf(kInputTypeTexts, GetType());
}

const FieldTable<BaseOutputType>& BaseOutputType::Fields()
{
    // Reading Enabled sets no bit; merging a different one marks the point.
    using P = BaseOutputType;
    using F = VpCfg::Fields<P>;
    static const FieldTable<P> fields{
        F::Value<&P::Enabled, StrictTrueFalse>("Enabled").ParseBits(0),
        F::Value<&P::Index, SignedDecimal>("Index").Bits(0),
        F::Value<&P::Label, Verbatim>("Label").Bits(0),
    };
    return fields;
}

const char* BaseOutputType::TypeText() const
{
    return WordOf(kOutputTypeTexts, GetType());
}

const std::vector<ItemKind<BaseInputType>>& InputPointTraits::Kinds()
{
    using B = BaseInputType;
    static const std::vector<ItemKind<B>> kinds{
        KindOf<B, BaseInputType>(nullptr),
        Parsed<B, GeneralPurposeInputType>(kInputTypeTexts),
        Parsed<B, AirflowSensorInputType>(kInputTypeTexts),
        Parsed<B, CDoorSensorInputType>(kInputTypeTexts),
        Parsed<B, SurgeSuppressorInputType>(kInputTypeTexts),
        Parsed<B, CIntakeFanStatusRelayInputType>(kInputTypeTexts),
        Parsed<B, CFrontFanStatusRelayInputType>(kInputTypeTexts),
        Parsed<B, CPixelFanStatusRelayInputType>(kInputTypeTexts),
        Parsed<B, CFanPowerSenseInputType>(kInputTypeTexts),
        Parsed<B, CPowerSupplyStatusRelayInputType>(kInputTypeTexts),
        Parsed<B, CMaintHeaterStatusRelayInputType>(kInputTypeTexts),
        Parsed<B, CHeaterStatusRelayInputType>(kInputTypeTexts),
        KindOf<B, InvalidInputType>(nullptr).AsFallback(),
    };
    return kinds;
}

const std::vector<ItemKind<BaseOutputType>>& OutputPointTraits::Kinds()
{
    using B = BaseOutputType;
    static const std::vector<ItemKind<B>> kinds{
        KindOf<B, BaseOutputType>(nullptr),
        Parsed<B, CIntakeFanOutputType>(kOutputTypeTexts),
        Parsed<B, CPixelFanOutputType>(kOutputTypeTexts),
        Parsed<B, CFrontFanOutputType>(kOutputTypeTexts),
        Parsed<B, CGenOneBeaconOutputType>(kOutputTypeTexts),
        Parsed<B, CMaintHeaterOutputType>(kOutputTypeTexts),
        Parsed<B, CHeaterOutputType>(kOutputTypeTexts),
        Parsed<B, CGeneralPurposeOutputType>(kOutputTypeTexts),
        Parsed<B, CAuxiliaryOutputType>(kOutputTypeTexts),
        Parsed<B, CFaultOkLedOutputType>(kOutputTypeTexts),
        Parsed<B, CCurrentMessageOutputType>(kOutputTypeTexts),
        KindOf<B, InvalidOutputType>(nullptr).AsFallback(),
    };
    return kinds;
}

bool IOList::IsChanged() const
{
    if (Inputs && Inputs->Changed)
        return true;
    if (!Outputs)
        return false;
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
    if (Inputs)
        Inputs->Write(holder);
    if (Outputs)
        Outputs->Write(holder);
}

void IOList::MergeLists(const IOList& other)
{
    if (Inputs && other.Inputs)
        *Inputs += *other.Inputs;
    if (Outputs && other.Outputs)
        *Outputs += *other.Outputs;
}

} // namespace VpCfg
