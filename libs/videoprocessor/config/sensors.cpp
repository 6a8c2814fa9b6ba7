/*
 * Maps each sensor kind to its "xsi:type" text, gives the CAN sensors their field tables and the
 * sensor list its kind table. It also adds two list helpers: renumbering by position and lookup by
 * CAN address and bus. CSensor::TypeText and SensorKind both take their text from the one table
 * here, so the text a sensor writes is the text its kind is matched by when read.
 */
#include "config/sensors.h"

#include "config/dcio_boards.h"

namespace VpCfg {
namespace {

// One entry per enumerator, looked up by SensorTypeText through WordOf.
constexpr EnumWord<SensorType> kSensorTypeTexts[] = {
    {CANTempSensor, "CANTempSensorType"},
    {CANLightSensor, "CANLightSensorType"},
    {CANLightLuxSensor, "CANLightLuxSensorType"},
    {CANMultiDirectionalSensor, "CANMultiDirectionalSensorType"},
    {CANDoorSensor, "CANDoorSensorType"},
    {CANHumiditySensor, "CANHumiditySensorType"},
    {CANSixteenInputDCIODevice, "CANSixteenInputDCIODeviceType"},
    {CANTwoInputDCIODevice, "CANTwoInputDCIODeviceType"},
    {CANIOandFanRpmDevice, "CANIOandFanRpmDeviceType"},
    {CANFanRpm, "CANFanRpmType"},
    {CANAirflowSensor, "CANAirflowSensorType"},
    {CANIsolationBoard, "CANIsolationBoardType"},
    {CANLowVoltageDistributionBoard, "CANLowVoltageDistributionBoardType"},
    {CANPowerSupplyRedundancyBoard, "CANPowerSupplyRedundancyBoardType"},
    {OnboardCabinetFanControl, "OnboardCabinetFanControlType"},
    {InvalidSensor, "InvalidSensorType"},
};

/// Base-10 integer of which only the low 8 bits are kept.
struct LowByteText : Decimal
{
    // Always returns true, so this field's read never fails. For example, "300" parses to 300, the
    // uint8 cast keeps 44, and PowerSupplyCount holds 44.
    template <class T> static bool Read(const char* text, T& value)
    {
        value = static_cast<T>(static_cast<std::uint8_t>(vpxml::parse_integer(text)));
        return true;
    }
};

/// The kind of K, made by the list's Parse from its type text.
template <class K> ItemKind<CSensor> SensorKind()
{
    // K must declare kType, which every CCANSensorKind-based class and CInvalidSensor do.
    // CInvalidSensor is not made through here, so it gets no text.
    return KindOf<CSensor, K>(SensorTypeText(K::kType));
}

} // namespace

const char* SensorTypeText(SensorType type)
{
    return WordOf(kSensorTypeTexts, type);
}

const FieldTable<CCANSensor>& CCANSensor::Fields()
{
    // Face and Bus: the first child counts; absent or empty gives 0.
    using F = VpCfg::Fields<CCANSensor>;
    static const FieldTable<CCANSensor>& fields = *new FieldTable<CCANSensor>{
        F::Value<&CCANSensor::Address, Decimal>("Address"),
        F::Optional<&CCANSensor::Face, EmptyReads<Decimal, 0>, kAbsentReadsEmpty>("Face").FirstChildOnly(),
        F::Optional<&CCANSensor::Bus, EmptyReads<Decimal, 0>, kAbsentReadsEmpty>("Bus").FirstChildOnly(),
    };
    return fields;
}

const FieldTable<CCANTempSensor>& CCANTempSensor::Fields()
{
    static const FieldTable<CCANTempSensor>& fields = *new FieldTable<CCANTempSensor>{
        VpCfg::Fields<CCANTempSensor>::Value<&CCANTempSensor::Offset, Fixed2>("Offset"),
    };
    return fields;
}

const FieldTable<CCANMultiDirectionalSensor>& CCANMultiDirectionalSensor::Fields()
{
    using S = CCANMultiDirectionalSensor;
    static const FieldTable<S>& fields = *new FieldTable<S>{
        VpCfg::Fields<S>::Value<&S::ContrastScalar, SignedDecimal>("ContrastScalar"),
    };
    return fields;
}

const FieldTable<CCANAirflowSensor>& CCANAirflowSensor::Fields()
{
    using S = CCANAirflowSensor;
    static const FieldTable<S>& fields = *new FieldTable<S>{
        VpCfg::Fields<S>::Value<&S::PressureThreshold, Decimal>("PressureThreshold"),
    };
    return fields;
}

const FieldTable<CCANPsrbSensor>& CCANPsrbSensor::Fields()
{
    using S = CCANPsrbSensor;
    static const FieldTable<S>& fields = *new FieldTable<S>{
        VpCfg::Fields<S>::Value<&S::PowerSupplyCount, LowByteText>("PowerSupplyCount").Bits(0),
    };
    return fields;
}

const std::vector<ItemKind<CSensor>>& SensorListTraits::Kinds()
{
    // The three DCIO kinds are declared in config/dcio_boards.h, which is why that header is
    // included.
    static const std::vector<ItemKind<CSensor>>& kinds = *new std::vector<ItemKind<CSensor>>{
        SensorKind<CCANTempSensor>(),
        SensorKind<CCANLightSensor>(),
        SensorKind<CCANLightLuxSensor>(),
        SensorKind<CCANMultiDirectionalSensor>(),
        SensorKind<CCANDoorSensor>(),
        SensorKind<CCANHumiditySensor>(),
        SensorKind<CCANFanRpmSensor>(),
        SensorKind<CCANAirflowSensor>(),
        SensorKind<CCANIsolationBoardSensor>(),
        SensorKind<CCANLvdbSensor>(),
        SensorKind<CCANPsrbSensor>(),
        SensorKind<CCANDcio16in3out8cfg>(),
        SensorKind<CCANDcio2in1out>(),
        SensorKind<CCANDcioAndFanRpm>(),
        SensorKind<COnboardCabinetFanControlSensor>(),
        // Never made from text; a copy makes one for a sensor of no known kind.
        KindOf<CSensor, CInvalidSensor>(nullptr).AsFallback(),
    };
    return kinds;
}

void CSensorList::ReEnumerate()
{
    // The numbers run from 0 in list order. For example, after the second of three sensors is
    // removed, the remaining two become 0 and 1.
    for (unsigned i = 0; i < Items.size(); ++i)
        Items[i]->Number = i;
}

CSensor* CSensorList::FindByAddress(unsigned address, SensorType type, const std::uint16_t* bus) const
{
    for (const auto& item : Items) {
        // Items that are not CAN sensors, such as a CInvalidSensor, fail the cast and are skipped.
        const auto* can = dynamic_cast<const CCANSensor*>(item.get());
        if (can == nullptr || can->Address != address || can->GetType() != type)
            continue;
        // An absent Bus is taken as 0, so with a null bus argument a sensor with no Bus matches
        // like one with Bus 0.
        const std::int32_t own_bus = can->Bus ? *can->Bus : 0;
        // With a bus given, the sensor's bus is cast to uint16 before comparing. For example, for
        // bus 3 only sensors whose Bus is 3 match, and one with no Bus (0) does not.
        const bool bus_matches = bus != nullptr ? static_cast<std::uint16_t>(own_bus) == *bus : own_bus == 0;
        if (bus_matches)
            return item.get();
    }
    // No match, or an empty list, gives null.
    return nullptr;
}

} // namespace VpCfg
