/*
 * Builds the field tables that tie each input settings element's members to child element names
 * and to the codec that turns their text into values. Each Fields() builds its table on the first
 * call and keeps it on the heap without freeing it, so the returned reference stays valid through
 * program exit. The watchdog's two value fields read through a wrapper that also sets Present. A
 * third, nameless field carries Present across merges.
 */
#include "config/input_settings.h"

namespace VpCfg {
namespace {

using W = CInputWatchdog;

/// Reads a watchdog value; its text also marks the watchdog present.
template <auto M, class Codec> bool ReadWatchdogValue(W& self, xmlNode* child)
{
    // Only text sets the flag and no read clears it, so an empty Timeout element leaves Present as
    // it was; the value is read in both cases and the reader's result is passed on.
    if (vpxml::element_text(child) != nullptr)
        self.Present = true;
    return detail::ReadValue<W, M, Codec>(self, child);
}

template <auto M, class Codec> Field<W> WatchdogValue(const char* name)
{
    // Starts from the ordinary value field for M and Codec and installs the wrapper above as its
    // reader.
    return Fields<W>::Value<M, Codec>(name).ReadWith(&ReadWatchdogValue<M, Codec>);
}

} // namespace

const FieldTable<CProcAmp>& CProcAmp::Fields()
{
    using F = VpCfg::Fields<CProcAmp>;
    static const FieldTable<CProcAmp>& fields = *new FieldTable<CProcAmp>{
        F::Value<&CProcAmp::Brightness, Decimal>("Brightness"),
        F::Value<&CProcAmp::Contrast, Decimal>("Contrast"),
        F::Value<&CProcAmp::Saturation, Decimal>("Saturation"),
        F::Value<&CProcAmp::Hue, Decimal>("Hue"),
        F::Value<&CProcAmp::Sharpness, Fixed1>("Sharpness"),
    };
    return fields;
}

const FieldTable<CTestPatterns>& CTestPatterns::Fields()
{
    using F = VpCfg::Fields<CTestPatterns>;
    static const FieldTable<CTestPatterns>& fields = *new FieldTable<CTestPatterns>{
        F::Value<&CTestPatterns::Enabled, TrueFalse>("Enabled"),
        F::Value<&CTestPatterns::Pattern, Verbatim>("Pattern"),
    };
    return fields;
}

const FieldTable<CInputWatchdog>& CInputWatchdog::Fields()
{
    static const FieldTable<W>& fields = *new FieldTable<W>{
        WatchdogValue<&W::Timeout, IsoDuration>("Timeout"),
        WatchdogValue<&W::Port, Decimal>("Port"),
        [] {
            // Presence follows a merge without counting as a change.
            Field<W> present;
            present.name = "";
            // Copies other's flag even when it is false, so merging in a watchdog that was never
            // read clears Present here.
            present.merge = [](W& self, const W& other) {
                self.Present = other.Present;
                return false;
            };
            return present;
        }(),
    };
    return fields;
}

const FieldTable<CContentControl>& CContentControl::Fields()
{
    static const FieldTable<CContentControl>& fields = *new FieldTable<CContentControl>{
        VpCfg::Fields<CContentControl>::Value<&CContentControl::HoldTime, IsoDuration>("HoldTime"),
    };
    return fields;
}

const FieldTable<CTrackerPixel>& CTrackerPixel::Fields()
{
    using F = VpCfg::Fields<CTrackerPixel>;
    static const FieldTable<CTrackerPixel>& fields = *new FieldTable<CTrackerPixel>{
        F::Value<&CTrackerPixel::SyncEnable, OneZero>("SyncEnable"),
        F::Value<&CTrackerPixel::BlankEnable, OneZero>("BlankEnable"),
        F::Value<&CTrackerPixel::BlankTimeout, IsoDuration>("BlankTimeout"),
        VpCfg::Fields<CTrackerPixel>::Group<&CTrackerPixel::LocationFields>("PixelLocation"),
    };
    return fields;
}

const FieldTable<CTrackerPixel>& CTrackerPixel::LocationFields()
{
    using F = VpCfg::Fields<CTrackerPixel>;
    static const FieldTable<CTrackerPixel>& fields = *new FieldTable<CTrackerPixel>{
        F::Value<&CTrackerPixel::XCoordinate, Decimal>("XCoordinate"),
        F::Value<&CTrackerPixel::YCoordinate, Decimal>("YCoordinate"),
    };
    return fields;
}

} // namespace VpCfg
