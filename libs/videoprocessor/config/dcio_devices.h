#pragma once
// The DCIO section: DC input/output devices of the control electronics (door
// switch, power monitor, run LED, generic input and output) and the current
// settings of the banks.

#include "config/config_list.h"
#include "config/element_fields.h"
#include "config/io_points.h"
#include "config/list_item.h"

#include <cstdint>
#include <optional>

namespace VpCfg {

enum DCIODeviceType
{
    DoorSwitch = 0,
    PowerMonitor = 1,
    RunLED = 2,
    GenericInput = 3,
    GenericOutput = 4,
};

/// The current of one bank; element "Current" directly under "DCIO".
class CCurrent : public CElement<CCurrent, CListItem>
{
public:
    static constexpr const char* kNodeName = "Current";
    static const FieldTable<CCurrent>& Fields();
    CCurrent() { ChangeFlags = kAllChanged; }

    std::optional<std::int32_t> Bank = 0;
    std::optional<float> Value = 15.0f;
};

class CDCIODevice : public CElement<CDCIODevice, CListItem>
{
public:
    static constexpr const char* kNodeName = "Device";
    static const FieldTable<CDCIODevice>& Fields();
    CDCIODevice() { ChangeFlags = kAllChanged; }
    virtual DCIODeviceType GetType() const = 0;

    std::optional<std::int32_t> Address = 0;
    std::optional<std::int32_t> Active = 2; // InputActiveType, "Low"
};

template <DCIODeviceType Type> class CDCIODeviceKind : public CDCIODevice
{
public:
    static constexpr DCIODeviceType kType = Type;
    DCIODeviceType GetType() const override { return Type; }
};

class CDoorSwitch : public CDCIODeviceKind<DoorSwitch>
{
public:
    const char* TypeText() const override { return "DoorSwitchType"; }
};

class CPowerMonitor : public CDCIODeviceKind<PowerMonitor>
{
public:
    const char* TypeText() const override { return "PowerMonitorType"; }
};

class CRunLED : public CDCIODeviceKind<RunLED>
{
public:
    const char* TypeText() const override { return "RunLEDType"; }
};

class CGenericInput : public CDCIODeviceKind<GenericInput>
{
public:
    const char* TypeText() const override { return "GenericInputType"; }
};

class CGenericOutput : public CElement<CGenericOutput, CDCIODeviceKind<GenericOutput>>
{
public:
    static const FieldTable<CGenericOutput>& Fields();
    const char* TypeText() const override { return "GenericOutputType"; }

    std::optional<bool> Enabled = true;
};

struct CurrentListTraits
{
    static constexpr const char* kNodeName = "Currents";
    static constexpr const char* kItemName = "Current";
    static constexpr bool kTyped = false;
    static const std::vector<ItemKind<CCurrent>>& Kinds();
};

class CCurrentList : public CConfigList<CCurrent, CurrentListTraits>
{
};

struct DCIODeviceListTraits
{
    static constexpr const char* kNodeName = "Devices";
    static constexpr const char* kItemName = "Device";
    static constexpr bool kTyped = true;
    static const std::vector<ItemKind<CDCIODevice>>& Kinds();
};

class CDCIODeviceList : public CConfigList<CDCIODevice, DCIODeviceListTraits>
{
public:
    /// The reading of one child of "Devices" (as Parse does for each).
    int ParseDevice(xmlNode* child) { return ParseItem(child); }
    /// Sets each device's number to its position, without change bits.
    void ReEnumerate();
};

class CDCIO : public CElement<CDCIO>
{
public:
    static constexpr const char* kNodeName = "DCIO";
    static const FieldTable<CDCIO>& Fields();
    /// The "Devices" children, then the currents among its own children.
    int Parse(xmlNode* node) override;

    CCurrentList Currents;
    CDCIODeviceList Devices;
};

} // namespace VpCfg
