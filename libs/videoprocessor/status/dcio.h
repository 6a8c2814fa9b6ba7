#pragma once
// Digital I/O devices of the video processor ("DCIO").
#include "status/base_status.h"
#include "status/lists.h"

#include <memory>
#include <optional>

namespace VpSts {

enum class DCIODeviceType : int
{
    DoorSwitch = 0,
    PowerMonitor = 1,
    RunLED = 2,
    GenericInput = 3,
    GenericOutput = 4,
};

extern const TwoWords kHighLowState; // 1 "High", other "Low"

class CDCIODevice : public CListItem
{
public:
    std::optional<int32_t> State;
    std::optional<int32_t> EventCounter;
    std::optional<int32_t> Address;

    virtual DCIODeviceType GetType() const = 0;

    template <class V> void Members(V& v)
    {
        CListItem::Members(v);
        v.optional("EventCounter", EventCounter, Decimal());
        v.optional("State", State, kHighLowState);
        v.optional("Address", Address, Decimal());
    }
};

class CDoorSwitch : public Kind<CDoorSwitch, CDCIODevice, DCIODeviceType::DoorSwitch>
{
public:
    static constexpr const char* kTypeName = "DoorSwitchType";
};

class CPowerMonitor : public Kind<CPowerMonitor, CDCIODevice, DCIODeviceType::PowerMonitor>
{
public:
    static constexpr const char* kTypeName = "PowerMonitorType";
};

class CRunLED : public Kind<CRunLED, CDCIODevice, DCIODeviceType::RunLED>
{
public:
    static constexpr const char* kTypeName = "RunLEDType";
};

class CGenericInput : public Kind<CGenericInput, CDCIODevice, DCIODeviceType::GenericInput>
{
public:
    static constexpr const char* kTypeName = "GenericInputType";
};

class CGenericOutput : public Kind<CGenericOutput, CDCIODevice, DCIODeviceType::GenericOutput>
{
public:
    static constexpr const char* kTypeName = "GenericOutputType";
};

struct DCIODeviceTraits
{
    static constexpr const char* kItem = "Device";
    static constexpr const auto& kKinds =
        KindTable<CDCIODevice, CDoorSwitch, CPowerMonitor, CRunLED, CGenericInput, CGenericOutput>::kEntries;
    // The kind named by the literal attribute "xsi:type", else by "type".
    static std::unique_ptr<CDCIODevice> Make(const xmlNode* node);
};

class CDCIODeviceList : public ReplacingList<CDCIODevice, DCIODeviceTraits>
{
public:
    // A new device read from a "Device" element of a known kind, or null; it
    // is handed to the caller and not added to the list.
    std::unique_ptr<CDCIODevice> ParseDevice(xmlNodePtr node) const;
};

class CDCIO : public Declared<CDCIO, CBaseStatus>
{
public:
    CDCIODeviceList Devices;

    template <class V> void Members(V& v) { v.element("Devices", Devices); }
};

} // namespace VpSts
