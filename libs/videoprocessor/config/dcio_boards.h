#pragma once
// Sensors with more structure: CAN DCIO boards (CAN sensors with digital
// inputs and outputs, one of them also reporting fan speeds) and the cabinet
// fan control on the controller itself.

#include "config/dimming.h"
#include "config/io_points.h"
#include "config/sensors.h"

#include <cstdint>
#include <optional>

namespace VpCfg {

enum PortConfigType : int
{
    PortsAreInputs = 0,
    PortsAreOutputs = 1,
};

/// A CAN sensor with an input list and an output list of limited size.
class CCANDcio : public CCANSensor, public IOList
{
public:
    CCANDcio(std::uint64_t input_limit, std::uint64_t output_limit);

    /// The CAN sensor's values, then the "Inputs" and "Outputs" lists.
    int Parse(xmlNode* node) override;
    int Write(xmlNode* node) const override;
    bool IsChanged() const override;
    void ClearChangeFlag() override;

protected:
    /// The CAN sensor's merge, then the lists (inputs, then outputs).
    void MergeBoard(const CCANDcio& other);
};

/// Sixteen inputs, three outputs and eight ports that serve as either.
class CCANDcio16in3out8cfg : public CCANDcio
{
public:
    static constexpr SensorType kType = CANSixteenInputDCIODevice;
    CCANDcio16in3out8cfg() : CCANDcio(24, 3) {}
    SensorType GetType() const override { return kType; }

    /// Reads "PortConfig" first, so that the lists have their limits.
    int Parse(xmlNode* node) override;
    int Write(xmlNode* node) const override;
    CCANDcio16in3out8cfg& operator+=(const CCANDcio16in3out8cfg& other);

    /// Gives the lists the limits of the new configuration, keeping the points
    /// that fit. Sets no change bit of the board; moved points mark the lists.
    void SetPortConfig(int config);

    int PortConfig = PortsAreInputs;
};

class CCANDcio2in1out : public CCANDcio
{
public:
    static constexpr SensorType kType = CANTwoInputDCIODevice;
    CCANDcio2in1out() : CCANDcio(2, 1) {}
    SensorType GetType() const override { return kType; }
    CCANDcio2in1out& operator+=(const CCANDcio2in1out& other);
};

/// One fan-speed reading of a board, known by its Index.
class FanRpm : public CElement<FanRpm, CListItem>
{
public:
    static constexpr const char* kNodeName = "FanRpm";
    static const FieldTable<FanRpm>& Fields();
    /// Fan items have a single kind.
    int GetType() const { return 0; }

    std::int32_t Index = 0;
    bool Discard = false;
};

struct FanRpmTraits
{
    static constexpr const char* kListName = "FanRpms";
    static constexpr const char* kItemName = "FanRpm";
    static constexpr bool kTyped = false;
    static constexpr bool kCheckRange = false;
    static const std::vector<ItemKind<FanRpm>>& Kinds();
};

/// Fan items without a limit; a repeated Index is refused.
class FanRpmList : public CPointList<FanRpm, FanRpmTraits>
{
public:
    FanRpmList() : CPointList(true, 0) {}
};

class CCANDcioAndFanRpm : public CCANDcio
{
public:
    static constexpr SensorType kType = CANIOandFanRpmDevice;
    CCANDcioAndFanRpm() : CCANDcio(16, 12) {}
    SensorType GetType() const override { return kType; }

    int Parse(xmlNode* node) override;
    int Write(xmlNode* node) const override;
    bool IsChanged() const override;
    void ClearChangeFlag() override;
    CCANDcioAndFanRpm& operator+=(const CCANDcioAndFanRpm& other);

    FanRpmList FanRpms;
};

/// Fan control of the cabinet: a temperature offset and a thermal trip.
class CCabinetFanControlSensor : public CElement<CCabinetFanControlSensor, CSensor>
{
public:
    static constexpr const char* kNodeName = "Sensor";
    static const FieldTable<CCabinetFanControlSensor>& Fields();
    CCabinetFanControlSensor() { ChangeFlags = kAllChanged; }

    std::optional<float> Offset = 0.0f;
    CThermalTrip ThermalTripCelsius;
};

class COnboardCabinetFanControlSensor : public CCabinetFanControlSensor
{
public:
    static constexpr SensorType kType = OnboardCabinetFanControl;
    COnboardCabinetFanControlSensor()
    {
        ThermalTripCelsius.High = 50;
        ThermalTripCelsius.ChangeFlags = kAllChanged;
    }
    SensorType GetType() const override { return kType; }
};

} // namespace VpCfg
