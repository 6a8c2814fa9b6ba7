/*
 * Describes the status of each video output: its kind, sizes, frequency, dimming, fans,
 * translation table and link counters. Each class names its fields once in the template Members,
 * pairing each with an element name and a codec that fixes its text form. COutputList holds
 * outputs of either kind through COutput pointers, each made by OutputTraits::Make from the node
 * and the two-kind table. The image controller output reuses every Vessix6 field and adds one
 * flag.
 */
#pragma once
// Outputs of the video processor ("Outputs") and their parts.
#include "status/base_status.h"
#include "status/display_interfaces.h"
#include "status/lists.h"
#include "xml/dimming_mode.h"

#include <string>

namespace VpSts {

using vpxml::DimmingModeType;
using vpxml::kDimmingModeWords;

enum class FanOverrideType : int
{
    None = 0,
    Player = 1,
    Thermal = 2,
    Sensor = 3,
    Brightness = 4,
};

// One word per FanOverrideType enumerator, used as the table of the Override codec in CFans.
inline constexpr EnumWord<FanOverrideType> kFanOverrideWords[] = {
    {FanOverrideType::None, "none"},
    {FanOverrideType::Player, "player"},
    {FanOverrideType::Thermal, "thermal"},
    {FanOverrideType::Sensor, "sensor"},
    {FanOverrideType::Brightness, "brightness"}};

class CContent : public Declared<CContent, CBaseStatus>
{
public:
    // Unsigned 16-bit, so the decimal text of a value can range from 0 to 65535.
    uint16_t Average = 0;
    uint16_t AverageMin = 0;
    uint16_t AverageMax = 0;

    template <class V> void Members(V& v)
    {
        v.value("Average", Average, Decimal());
        v.value("AverageMax", AverageMax, Decimal());
        v.value("AverageMin", AverageMin, Decimal());
    }
};

class CArea : public Declared<CArea, CBaseStatus>
{
public:
    uint32_t Width = 0;
    uint32_t Height = 0;

    template <class V> void Members(V& v)
    {
        v.value("Height", Height, Decimal());
        v.value("Width", Width, Decimal());
    }
};

// Extends CArea with a signed origin, so Top and Left may be negative while Width and Height stay
// unsigned.
class CRect : public Declared<CRect, CArea>
{
public:
    int32_t Top = 0;
    int32_t Left = 0;

    template <class V> void Members(V& v)
    {
        // Top and Left come before the size fields that CArea::Members adds.
        v.value("Top", Top, SignedDecimal());
        v.value("Left", Left, SignedDecimal());
        CArea::Members(v);
    }
};

class CFrequency : public Declared<CFrequency, CBaseStatus>
{
public:
    float Vertical = 0;
    float Horizontal = 0;
    float Pixel = 0;

    template <class V> void Members(V& v)
    {
        v.value("Vertical", Vertical, Fixed3OrZero());
        v.value("Horizontal", Horizontal, Fixed3OrZero());
        v.value("Pixel", Pixel, Fixed3OrZero());
    }
};

class CDimming : public Declared<CDimming, CBaseStatus>
{
public:
    CContent Content;
    // Mode uses the kDimmingModeWords table; the level fields start at 1.0 and ThermalScaler at
    // 100.0 until a document supplies values.
    DimmingModeType Mode = DimmingModeType::Auto;
    float Level = 1.0f;
    float ActualLevel = 1.0f;
    float ThermalScaler = 100.0f;

    template <class V> void Members(V& v)
    {
        v.value("Mode", Mode, EnumCodec<WordTable<kDimmingModeWords, 0>>());
        v.value("Level", Level, Fixed1());
        v.value("ActualLevel", ActualLevel, Fixed1());
        v.value("ThermalScaler", ThermalScaler, Fixed1());
        v.element("Content", Content);
    }
};

// A typed count entry of the translation table; GetNodeName gives "Device", the same text as
// DeviceTraits::kItem.
class CDevice : public Declared<CDevice, CListItem>
{
public:
    uint32_t Type = 0;
    uint32_t Count = 0;

    virtual const char* GetNodeName() const { return "Device"; }

    template <class V> void Members(V& v)
    {
        CListItem::Members(v);
        v.value("Type", Type, Decimal());
        v.value("Count", Count, Decimal());
    }
};

struct DeviceTraits
{
    // A "Devices" container holding "Device" items; CTtable adds the list under the same "Devices"
    // name.
    static constexpr const char* kList = "Devices";
    static constexpr const char* kItem = "Device";
};

class CDeviceList : public KeyedList<CDevice, DeviceTraits>
{
};

// The translation table that describes the sign.
class CTtable : public Declared<CTtable, CBaseStatus>
{
public:
    CDeviceList Devices;
    std::string Title;
    std::string Author;
    std::string Contract;
    std::string ED;
    std::string Date;
    std::string Time;
    std::string Task;
    uint32_t Rows = 1;
    uint32_t Columns = 2;
    uint32_t Faces = 3;
    uint32_t Interleave = 4;
    uint32_t ModHeight = 5;
    uint32_t ModWidth = 6;
    float PixelPitch = 0;

    template <class V> void Members(V& v)
    {
        v.value("Title", Title, Verbatim());
        v.value("Author", Author, Verbatim());
        v.value("Contract", Contract, Verbatim());
        v.value("Task", Task, Verbatim());
        v.value("ED", ED, Verbatim());
        v.value("Date", Date, Verbatim());
        v.value("Time", Time, Verbatim());
        v.value("Rows", Rows, Decimal());
        v.value("Columns", Columns, Decimal());
        v.value("Faces", Faces, Decimal());
        v.value("Interleave", Interleave, Decimal());
        v.value("ModHeight", ModHeight, Decimal());
        v.value("ModWidth", ModWidth, Decimal());
        v.value("PixelPitch", PixelPitch, Fixed6());
        v.element("Devices", Devices);
    }
};

class CFans : public Declared<CFans, CBaseStatus>
{
public:
    bool Enabled = false;
    // Starts at None, the first word of kFanOverrideWords.
    FanOverrideType Override = FanOverrideType::None;

    template <class V> void Members(V& v)
    {
        v.value("Enabled", Enabled, EmptyReads<TrueFalse, false>());
        v.value("Override", Override, EnumCodec<WordTable<kFanOverrideWords>>());
    }
};

// Link error counters; used both as an item of CStatList and as the single Stat element of a
// network device.
class CStat : public Declared<CStat, CListItem>
{
public:
    uint32_t SyncLossCounter = 0;
    uint32_t ChecksumErrorCounter = 0;

    virtual const char* GetNodeName() const { return "Stat"; }

    template <class V> void Members(V& v)
    {
        CListItem::Members(v);
        v.value("SyncLossCounter", SyncLossCounter, Decimal());
        v.value("ChecksumErrorCounter", ChecksumErrorCounter, Decimal());
    }
};

struct StatTraits
{
    static constexpr const char* kList = "Stats";
    static constexpr const char* kItem = "Stat";
};

class CStatList : public KeyedList<CStat, StatTraits>
{
};

// Abstract base of the output kinds; lists hold outputs through this type and GetType reports
// which kind each one is.
class COutput : public CListItem
{
public:
    virtual int GetType() const = 0;
};

// The output kind with type value 0; it carries every measured part of an output.
class CVessix6Output : public Kind<CVessix6Output, COutput, 0>
{
public:
    static constexpr const char* kTypeName = "Vessix6Type";

    CDisplayInterfaceList DisplayInterfaces;
    CDimming Dimming;
    CArea TotalSize;
    CArea ActiveSize;
    CFrequency Frequency;
    CTtable TranslationTable;
    CFans Fans;
    CStatList Stats;
    float FrameRate = 0;
    uint32_t ErrorFlags = 0;

    template <class V> void Members(V& v)
    {
        // The list item fields come first, then the output's parts, with ErrorFlags last.
        CListItem::Members(v);
        v.element("Fans", Fans);
        v.element("TranslationTable", TranslationTable);
        v.value("FrameRate", FrameRate, Fixed2());
        v.element("DisplayInterfaces", DisplayInterfaces);
        v.element("Dimming", Dimming);
        v.element("TotalSize", TotalSize);
        v.element("ActiveSize", ActiveSize);
        v.element("Frequency", Frequency);
        v.element("Stats", Stats);
        v.value("ErrorFlags", ErrorFlags, LowerHex8());
    }
};

// The output driven by the image controller; same type value as its base.
class ImageControllerOutput : public Declared<ImageControllerOutput, CVessix6Output>
{
public:
    static constexpr const char* kTypeName = "ImageControllerType";
    bool ErrorStatus = false;

    template <class V> void Members(V& v)
    {
        // Runs every Vessix6 field first, so the added ErrorStatus follows all of them.
        CVessix6Output::Members(v);
        v.value("ErrorStatus", ErrorStatus, EmptyReads<ExactTrue, false>());
    }
};

struct OutputTraits
{
    static constexpr const char* kItem = "Output";
    static constexpr const auto& kKinds = KindTable<COutput, CVessix6Output, ImageControllerOutput>::kEntries;
    // Returns the item of whichever listed kind make_typed_item picks for the node.
    static std::unique_ptr<COutput> Make(const xmlNode* node) { return make_typed_item(kKinds, node); }
};

// Holds outputs of both kinds through COutput pointers.
class COutputList : public ReplacingList<COutput, OutputTraits>
{
};

} // namespace VpSts
