/*
 * Reads, writes, compares and merges the CAN DCIO boards, whose input and output point lists have
 * size limits, plus the field tables of the fan items and the cabinet fan control. CCANDcio runs
 * the CAN sensor's step first and then the IOList's for each operation. The sixteen-input board
 * adds a PortConfig that must be settled before its lists are read or merged, because it sets
 * their limits. The fan-speed board adds a FanRpms list handled beside the board's own steps.
 */
#include "config/dcio_boards.h"

namespace VpCfg {
namespace {

struct PortConfigTable : EnumWords
{
    static constexpr EnumWord<PortConfigType> kWrite[] = {{PortsAreInputs, "Inputs"},
                                                          {PortsAreOutputs, "Outputs"}};
};

/// A new list with `limit` holding the points of `old` that it accepts (in
/// order); the rest are destroyed with the old list.
template <class List> std::unique_ptr<List> Refit(std::unique_ptr<List>& old, std::uint64_t limit)
{
    // The new list starts empty with the new limit, and the old points reach it through Release
    // and Set, so the new list's Set decides which points stay; a null old list simply yields an
    // empty one.
    auto list = std::make_unique<List>(false, limit);
    if (old) {
        auto points = old->Release();
        list->Set(points);
    }
    return list;
}

} // namespace

CCANDcio::CCANDcio(std::uint64_t input_limit, std::uint64_t output_limit)
    : IOList(std::make_unique<InputListType>(false, input_limit),
             std::make_unique<OutputListType>(false, output_limit))
{
}

int CCANDcio::Parse(xmlNode* node)
{
    CCANSensor::Parse(node);
    ParseLists(node);
    return 0;
}

int CCANDcio::Write(xmlNode* node) const
{
    CCANSensor::Write(node);
    WriteLists(node);
    return 0;
}

bool CCANDcio::IsChanged() const
{
    const bool lists = IOList::IsChanged(); // always asked: the outputs latch changes
    return CCANSensor::IsChanged() || lists;
}

void CCANDcio::ClearChangeFlag()
{
    CCANSensor::ClearChangeFlag();
    IOList::ClearChangeFlag();
}

void CCANDcio::MergeBoard(const CCANDcio& other)
{
    CCANSensor::Merge(other);
    MergeLists(other);
}

int CCANDcio16in3out8cfg::Parse(xmlNode* node)
{
    // Every PortConfig child is applied in turn, so the last readable one wins; a missing or
    // unreadable word leaves PortConfig, and with it the current limits, as they are. The base
    // Parse runs only afterwards, so the lists are read with the limits just set.
    for (xmlNode* child = node ? node->children : nullptr; child != nullptr; child = child->next) {
        int config = PortConfig;
        const char* text = vpxml::is_element(child, "PortConfig") ? vpxml::element_text(child) : nullptr;
        if (text != nullptr && EnumCodec<PortConfigTable>::Read(text, config))
            SetPortConfig(config);
    }
    return CCANDcio::Parse(node);
}

int CCANDcio16in3out8cfg::Write(xmlNode* node) const
{
    // A PortConfig for which the table gives no word writes no PortConfig element at all.
    if (const char* word = EnumCodec<PortConfigTable>::Word(PortConfig))
        vpxml::add_child(node, "PortConfig", word);
    return CCANDcio::Write(node);
}

CCANDcio16in3out8cfg& CCANDcio16in3out8cfg::operator+=(const CCANDcio16in3out8cfg& other)
{
    CCANSensor::Merge(other);
    // The other board's configuration is applied before MergeLists, so the lists already have its
    // limits when its points are merged in.
    SetPortConfig(other.PortConfig);
    MergeLists(other);
    return *this;
}

void CCANDcio16in3out8cfg::SetPortConfig(int config)
{
    // An equal value does nothing, which leaves the lists untouched on repeated reads; any other
    // value is stored, but only the two known configurations refit the lists.
    if (config == PortConfig)
        return;
    PortConfig = config;
    if (config != PortsAreInputs && config != PortsAreOutputs)
        return;
    const bool inputs = config == PortsAreInputs;
    // Eight ports move between the lists: inputs gives 16+8=24 inputs and 3 outputs, outputs gives
    // 16 inputs and 3+8=11 outputs.
    Inputs = Refit(Inputs, inputs ? 24 : 16);
    Outputs = Refit(Outputs, inputs ? 3 : 11);
}

CCANDcio2in1out& CCANDcio2in1out::operator+=(const CCANDcio2in1out& other)
{
    MergeBoard(other);
    return *this;
}

const FieldTable<FanRpm>& FanRpm::Fields()
{
    static const FieldTable<FanRpm>& fields = *new FieldTable<FanRpm>{
        VpCfg::Fields<FanRpm>::Value<&FanRpm::Index, SignedDecimal>("Index").Bits(0),
    };
    return fields;
}

const std::vector<ItemKind<FanRpm>>& FanRpmTraits::Kinds()
{
    static const std::vector<ItemKind<FanRpm>>& kinds =
        *new std::vector<ItemKind<FanRpm>>{PlainKind<FanRpm>()};
    return kinds;
}

int CCANDcioAndFanRpm::Parse(xmlNode* node)
{
    CCANDcio::Parse(node);
    FanRpmList::Points fans;
    // Items of every FanRpms child are gathered into one vector, so several such children read as
    // one list, which is set once at the end.
    for (xmlNode* child = node ? node->children : nullptr; child != nullptr; child = child->next) {
        if (vpxml::is_element(child, FanRpmTraits::kListName))
            FanRpms.Parse(child, fans);
    }
    FanRpms.Set(fans); // refused items are destroyed with the vector
    return 0;
}

int CCANDcioAndFanRpm::Write(xmlNode* node) const
{
    // The fan list is added to the node before the board's own children.
    FanRpms.Write(node);
    return CCANDcio::Write(node);
}

bool CCANDcioAndFanRpm::IsChanged() const
{
    // Computed on its own line so the board's IsChanged always runs, whatever the fan list's flag.
    const bool board = CCANDcio::IsChanged();
    return board || FanRpms.Changed;
}

void CCANDcioAndFanRpm::ClearChangeFlag()
{
    CCANDcio::ClearChangeFlag();
    FanRpms.Changed = false;
}

CCANDcioAndFanRpm& CCANDcioAndFanRpm::operator+=(const CCANDcioAndFanRpm& other)
{
    MergeBoard(other);
    FanRpms += other.FanRpms;
    return *this;
}

const FieldTable<CCabinetFanControlSensor>& CCabinetFanControlSensor::Fields()
{
    using S = CCabinetFanControlSensor;
    using F = VpCfg::Fields<S>;
    static const FieldTable<S>& fields = *new FieldTable<S>{
        F::Optional<&S::Offset, Fixed2, kEmptyRemoves>("Offset"),
        F::Member<&S::ThermalTripCelsius>("ThermalTripCelsius"),
    };
    return fields;
}

} // namespace VpCfg
