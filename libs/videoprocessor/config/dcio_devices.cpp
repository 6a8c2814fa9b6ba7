/*
 * Defines the field tables and item kinds of the DCIO section, plus the renumbering of devices and
 * the reading of the section. CDCIO reads its own fields, among them the typed "Devices" list, and
 * then hands the same node to the currents list. The device list picks each item's class from the
 * kinds table by its type word.
 */
#include "config/dcio_devices.h"

namespace VpCfg {
namespace {

/// A device writes an active state outside the table as "Low".
struct ActiveTable : InputActiveWords
{
    static constexpr int kWriteOther = static_cast<int>(InputActiveType::Low);
};

} // namespace

const FieldTable<CCurrent>& CCurrent::Fields()
{
    using F = VpCfg::Fields<CCurrent>;
    static const FieldTable<CCurrent>& fields = *new FieldTable<CCurrent>{
        F::Optional<&CCurrent::Bank, EmptyReads<Decimal, 0>, kAbsentReadsEmpty>("Bank"),
        F::Optional<&CCurrent::Value, EmptyReads<Fixed2, 15>, kAbsentReadsEmpty>("Value"),
    };
    return fields;
}

const FieldTable<CDCIODevice>& CDCIODevice::Fields()
{
    using F = VpCfg::Fields<CDCIODevice>;
    static const FieldTable<CDCIODevice>& fields = *new FieldTable<CDCIODevice>{
        F::Optional<&CDCIODevice::Address, EmptyReads<Decimal, 0>, kAbsentReadsEmpty>("Address")
            .FirstChildOnly(),
        F::Optional<&CDCIODevice::Active, EmptyReads<EnumCodec<ActiveTable>, 2>, kAbsentReadsEmpty>("Active")
            .FirstChildOnly(),
    };
    return fields;
}

const FieldTable<CGenericOutput>& CGenericOutput::Fields()
{
    static const FieldTable<CGenericOutput>& fields = *new FieldTable<CGenericOutput>{
        VpCfg::Fields<CGenericOutput>::Optional<&CGenericOutput::Enabled, EmptyReads<TrueFalse, 1>,
                                                kAbsentReadsEmpty>("Enabled"),
    };
    return fields;
}

const std::vector<ItemKind<CCurrent>>& CurrentListTraits::Kinds()
{
    static const std::vector<ItemKind<CCurrent>>& kinds =
        *new std::vector<ItemKind<CCurrent>>{PlainKind<CCurrent>()};
    return kinds;
}

const std::vector<ItemKind<CDCIODevice>>& DCIODeviceListTraits::Kinds()
{
    // Each word is the TypeText of the class beside it, so a device that is written reads back as
    // the same class.
    static const std::vector<ItemKind<CDCIODevice>>& kinds = *new std::vector<ItemKind<CDCIODevice>>{
        KindOf<CDCIODevice, CDoorSwitch>("DoorSwitchType"),
        KindOf<CDCIODevice, CPowerMonitor>("PowerMonitorType"),
        KindOf<CDCIODevice, CRunLED>("RunLEDType"),
        KindOf<CDCIODevice, CGenericInput>("GenericInputType"),
        KindOf<CDCIODevice, CGenericOutput>("GenericOutputType"),
    };
    return kinds;
}

void CDCIODeviceList::ReEnumerate()
{
    // Numbers follow list order from 0: the third device gets 2.
    for (std::size_t i = 0; i < Items.size(); ++i)
        Items[i]->Number = static_cast<std::uint32_t>(i);
}

const FieldTable<CDCIO>& CDCIO::Fields()
{
    using F = VpCfg::Fields<CDCIO>;
    static const FieldTable<CDCIO>& fields = *new FieldTable<CDCIO>{
        VpCfg::Fields<CDCIO>::Inline<&CDCIO::Currents>(),
        F::Member<&CDCIO::Devices>("Devices"),
    };
    return fields;
}

int CDCIO::Parse(xmlNode* node)
{
    // The currents are read from the DCIO node itself rather than from a "Currents" child; both
    // results are ignored, so Parse always returns 0.
    CElement::Parse(node);
    Currents.Parse(node);
    return 0;
}

} // namespace VpCfg
