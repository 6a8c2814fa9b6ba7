/*
 * Fills in the field tables of the input classes, the word tables their enum fields are written
 * with, and the list of input kinds. CVideoInput and CPlayerInput list only the members they add,
 * while CInput's table holds the name, index, ProcAmp and TestPatterns that every input shares.
 */
#include "config/inputs.h"

namespace VpCfg {
namespace {

struct VideoSignalTable : EnumWords
{
    // Pairs each VideoSignalType with its word, in the enum's order 0 through 5.
    static constexpr EnumWord<VideoSignalType> kWrite[] = {{CompositeSignal, "Composite"},
                                                           {SVideoSignal, "S-Video"},
                                                           {ComponentSignal, "Component"},
                                                           {SDISignal, "SDI"},
                                                           {VGASignal, "VGA"},
                                                           {DVISignal, "DVI"}};
    static constexpr int kWriteOther = CompositeSignal;
};

struct BootSequenceTable : EnumWords
{
    static constexpr EnumWord<BootSequenceType> kWrite[] = {
        {BootNormal, "normal"}, {BootCompact, "compact"}, {BootNone, "none"}};
};

// Present is set only by reading Timeout or Port with text, or by a merge, so an input whose
// watchdog was never configured writes no Watchdog element.
bool WatchdogPresent(const CVideoInput& input)
{
    return input.Watchdog.Present;
}

} // namespace

const FieldTable<CInput>& CInput::Fields()
{
    using F = VpCfg::Fields<CInput>;
    static const FieldTable<CInput>& fields = *new FieldTable<CInput>{
        F::Value<&CInput::Name, Verbatim>("Name"),
        F::Value<&CInput::Index, SignedDecimal>("Index"),
        F::Member<&CInput::ProcAmp>("ProcAmp"),
        F::Member<&CInput::TestPatterns>("TestPatterns"),
    };
    return fields;
}

const FieldTable<CVideoInput>& CVideoInput::Fields()
{
    using F = VpCfg::Fields<CVideoInput>;
    static const FieldTable<CVideoInput>& fields = *new FieldTable<CVideoInput>{
        F::Value<&CVideoInput::Type, EnumCodec<VideoSignalTable>>("Type"),
        F::Member<&CVideoInput::Watchdog>("Watchdog").WrittenIf(&WatchdogPresent),
        F::Member<&CVideoInput::TrackerPixel>("TrackerPixel"),
    };
    return fields;
}

const FieldTable<CPlayerInput>& CPlayerInput::Fields()
{
    using F = VpCfg::Fields<CPlayerInput>;
    static const FieldTable<CPlayerInput>& fields = *new FieldTable<CPlayerInput>{
        F::Value<&CPlayerInput::MinHoldTime, IsoDuration>("MinHoldTime").Bits(2),
        F::Value<&CPlayerInput::BootSequence, EnumCodec<BootSequenceTable>>("BootSequence").Bits(1),
        F::Member<&CPlayerInput::Size>("Size"),
        F::Member<&CPlayerInput::ContentControl>("ContentControl"),
    };
    return fields;
}

const std::vector<ItemKind<CInput>>& InputListTraits::Kinds()
{
    // The words must match each class's TypeText. CVideoInput is absent because it leaves GetType
    // abstract.
    static const std::vector<ItemKind<CInput>>& kinds = *new std::vector<ItemKind<CInput>>{
        KindOf<CInput, CPlayerInput>("PlayerType"),
        KindOf<CInput, CAnalogInput>("AnalogType"),
        KindOf<CInput, CDigitalInput>("DigitalType"),
    };
    return kinds;
}

} // namespace VpCfg
