#pragma once
// Sensors of the configuration: the sensor base, the CAN sensors and the
// sensor list, whose kinds are told apart by their "xsi:type".

#include "config/config_list.h"
#include "config/element_fields.h"
#include "config/list_item.h"

#include <cstdint>
#include <optional>
#include <vector>

namespace VpCfg {

enum SensorType : int
{
    CANTempSensor = 0,
    CANLightSensor = 1,
    CANLightLuxSensor = 2,
    CANMultiDirectionalSensor = 3,
    CANDoorSensor = 4,
    CANHumiditySensor = 5,
    CANSixteenInputDCIODevice = 6,
    CANTwoInputDCIODevice = 7,
    CANIOandFanRpmDevice = 8,
    CANFanRpm = 9,
    CANAirflowSensor = 10,
    CANIsolationBoard = 11,
    CANLowVoltageDistributionBoard = 12,
    CANPowerSupplyRedundancyBoard = 13,
    OnboardCabinetFanControl = 14,
    InvalidSensor = 15,
};

/// The "xsi:type" text of a sensor kind.
const char* SensorTypeText(SensorType type);

class CSensor : public CListItem
{
public:
    const char* GetNodeName() const override { return "Sensor"; }
    virtual SensorType GetType() const = 0;
    /// Copies the number; sets no change bit.
    virtual void Merge(const CSensor& other) { CListItem::operator+=(other); }
    CSensor& operator+=(const CSensor& other)
    {
        Merge(other);
        return *this;
    }
    const char* TypeText() const override { return SensorTypeText(GetType()); }
};

/// What every CAN sensor holds: its CAN address and optionally its face and bus.
class CCANSensor : public CElement<CCANSensor, CSensor>
{
public:
    static constexpr const char* kNodeName = "Sensor";
    static const FieldTable<CCANSensor>& Fields();
    /// Every new CAN sensor starts changed.
    CCANSensor() { ChangeFlags = kAllChanged; }

    using CSensor::Merge;
    /// Copies the number, the address, and face and bus as present or absent.
    virtual void Merge(const CCANSensor& other) { CElement::operator+=(other); }

    std::uint32_t Address = 1;
    std::optional<std::int32_t> Face = 0;
    std::optional<std::int32_t> Bus = 0;
};

/// A CAN sensor kind without values of its own.
template <SensorType Type> class CCANSensorKind : public CCANSensor
{
public:
    static constexpr SensorType kType = Type;
    SensorType GetType() const override { return Type; }
};

class CCANLightSensor final : public CCANSensorKind<CANLightSensor>
{
};
class CCANLightLuxSensor final : public CCANSensorKind<CANLightLuxSensor>
{
};
class CCANDoorSensor final : public CCANSensorKind<CANDoorSensor>
{
};
class CCANHumiditySensor final : public CCANSensorKind<CANHumiditySensor>
{
};
class CCANFanRpmSensor final : public CCANSensorKind<CANFanRpm>
{
};
class CCANIsolationBoardSensor final : public CCANSensorKind<CANIsolationBoard>
{
};
class CCANLvdbSensor final : public CCANSensorKind<CANLowVoltageDistributionBoard>
{
};

class CCANTempSensor final : public CElement<CCANTempSensor, CCANSensorKind<CANTempSensor>>
{
public:
    static const FieldTable<CCANTempSensor>& Fields();
    float Offset = 0.0f;
};

class CCANMultiDirectionalSensor final
    : public CElement<CCANMultiDirectionalSensor, CCANSensorKind<CANMultiDirectionalSensor>>
{
public:
    static const FieldTable<CCANMultiDirectionalSensor>& Fields();
    std::uint8_t ContrastScalar = 50;
};

class CCANAirflowSensor final : public CElement<CCANAirflowSensor, CCANSensorKind<CANAirflowSensor>>
{
public:
    static const FieldTable<CCANAirflowSensor>& Fields();
    std::uint16_t PressureThreshold = 0;
};

class CCANPsrbSensor final : public CElement<CCANPsrbSensor, CCANSensorKind<CANPowerSupplyRedundancyBoard>>
{
public:
    static const FieldTable<CCANPsrbSensor>& Fields();
    /// Only the low 8 bits are kept; changes set no change bit.
    std::uint32_t PowerSupplyCount = 0;
};

/// Placeholder for a copied sensor of no known kind; keeps its number.
class CInvalidSensor final : public CSensor
{
public:
    static constexpr SensorType kType = InvalidSensor;
    SensorType GetType() const override { return kType; }
};

struct SensorListTraits
{
    static constexpr const char* kNodeName = "Sensors";
    static constexpr const char* kItemName = "Sensor";
    static constexpr bool kTyped = true;
    static const std::vector<ItemKind<CSensor>>& Kinds();
};

class CSensorList : public CConfigList<CSensor, SensorListTraits>
{
public:
    /// Numbers every sensor by its position, without change bits.
    void ReEnumerate();
    /// The first CAN sensor with that address and kind on that bus (null bus:
    /// a bus that is absent or 0; an absent bus counts as 0).
    CSensor* FindByAddress(unsigned address, SensorType type, const std::uint16_t* bus) const;
};

} // namespace VpCfg
