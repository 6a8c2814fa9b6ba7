/*
 * Models sensor status: an abstract CSensor with a connection flag, CAN sensors with an address
 * and bus, and one concrete kind per SensorType, each tagged with its enumerator through Kind.
 * DCIO boards also own input and output point lists via IOList, and one of them a list of fan
 * readings. CSensorList holds any listed kind through CSensor pointers, made by make_typed_item
 * from SensorTraits' table, and can look up a CAN sensor by address.
 */
#pragma once
// Sensors, under the root's "Sensors" and under each display interface.
#include "status/base_status.h"
#include "status/lists.h"
#include "status/points.h"

#include <optional>
#include <vector>

namespace VpSts {

// Each kind class passes its enumerator to Kind; SensorTraits lists a kind for every value except
// Invalid.
enum class SensorType : int
{
    CANTemp = 0,
    CANLight = 1,
    CANLightLux = 2,
    CANMultiDirectional = 3,
    CANDoor = 4,
    CANHumidity = 5,
    CANDcio16in3out8cfg = 6,
    CANDcio2in1out = 7,
    CANDcioAndFanRpm = 8,
    CANFanRpm = 9,
    CANAirflow = 10,
    CANIsolationBoard = 11,
    CANLvdb = 12,
    CANPsrb = 13,
    PowerMonitor = 14,
    OnboardTemp = 15,
    ProcessorTemp = 16,
    OnboardCabinetFanControl = 17,
    Invalid = 18,
};

// Their words are in kLockStateWords below.
enum class LockStateType : int
{
    LockedLocation = 0,
    LockedTime = 1,
    LockedNotLocked = 2,
    Disconnected = 3,
};

class CSensor : public CListItem
{
public:
    // Read and written through ConnectedText; a kind may keep a second copy, as CCANDcio does.
    bool Connected = false;
    int32_t SyncLossCounter = 0;

    virtual SensorType GetType() const = 0;
    virtual void SetConnected(bool connected) { Connected = connected; }

    template <class V> void Members(V& v)
    {
        CListItem::Members(v);
        // Passes the whole sensor, not the flag, so reading can call the virtual SetConnected.
        v.value("Connected", *this, ConnectedText());
        v.value("SyncLossCounter", SyncLossCounter, SignedDecimal());
    }

private:
    // "Connected" is read through SetConnected, so that kinds which keep a
    // second flag see it too.
    struct ConnectedText
    {
        static const char* Write(const CSensor& sensor, ValueBuffer& buffer)
        {
            return TrueFalse::Write(sensor.Connected, buffer);
        }
        static bool Read(const char* text, CSensor& sensor);
        static void ReadEmpty(CSensor& sensor);
    };
};

class CCANSensor : public CSensor
{
public:
    // Compared together with Bus and the type in CSensorList::FindByAddress.
    uint64_t ResolvedAddress = 0;
    uint16_t Bus = 0;
    std::optional<int32_t> Face;
    std::optional<int32_t> Revision;

    template <class V> void Members(V& v)
    {
        CSensor::Members(v);
        v.value("ResolvedAddress", ResolvedAddress, Hex<10>());
        v.value("Bus", Bus, Decimal());
        v.optional("Face", Face, Decimal());
        v.optional("Revision", Revision, Decimal());
    }
};

// Temperature base for the onboard and processor kinds; it is not a CAN sensor, so FindByAddress
// skips them.
class CTempSensor : public CSensor
{
public:
    float TempC = 0;

    template <class V> void Members(V& v)
    {
        CSensor::Members(v);
        v.value("TempC", TempC, Fixed2());
    }
};

// Shared Level field for the three light kinds; it has no kind value of its own.
class CCANLightSensorBase : public CCANSensor
{
public:
    float Level = 0;

    template <class V> void Members(V& v)
    {
        CCANSensor::Members(v);
        v.value("Level", Level, Fixed2());
    }
};

class CCANTempSensor : public Kind<CCANTempSensor, CCANSensor, SensorType::CANTemp>
{
public:
    static constexpr const char* kTypeName = "CANTempSensorType";
    // Declares its own TempC because it derives from CCANSensor rather than CTempSensor.
    float TempC = 0;

    template <class V> void Members(V& v)
    {
        CCANSensor::Members(v);
        v.value("TempC", TempC, Fixed2());
    }
};

class CCANLightSensor : public Kind<CCANLightSensor, CCANLightSensorBase, SensorType::CANLight>
{
public:
    static constexpr const char* kTypeName = "CANLightSensorType";
    float TenMinLevel = 0;

    template <class V> void Members(V& v)
    {
        CCANLightSensorBase::Members(v);
        v.value("TenMinLevel", TenMinLevel, Fixed2());
    }
};

class CCANLightLuxSensor : public Kind<CCANLightLuxSensor, CCANLightSensorBase, SensorType::CANLightLux>
{
public:
    static constexpr const char* kTypeName = "CANLightLuxSensorType";
    float LuxLevel = 0;
    float TenMinLevel = 0;
    float TenMinLuxLevel = 0;

    template <class V> void Members(V& v)
    {
        CCANLightSensorBase::Members(v);
        v.value("LuxLevel", LuxLevel, Fixed2());
        v.value("TenMinLevel", TenMinLevel, Fixed2());
        v.value("TenMinLuxLevel", TenMinLuxLevel, Fixed2());
    }
};

inline constexpr EnumWord<LockStateType> kLockStateWords[] = {
    {LockStateType::LockedLocation, "locked-location"},
    {LockStateType::LockedTime, "locked-time"},
    {LockStateType::LockedNotLocked, "locked-not-locked"},
    {LockStateType::Disconnected, "disconnected"}};

class CCANMultiDirectionalSensor
    : public Kind<CCANMultiDirectionalSensor, CCANLightSensorBase, SensorType::CANMultiDirectional>
{
public:
    static constexpr const char* kTypeName = "CANMultiDirectionalSensorType";
    uint32_t Front = 0;
    uint32_t Back = 0;
    LockStateType Locked = LockStateType::Disconnected;
    double Latitude = 0;
    double Longitude = 0;
    double Altitude = 0;
    uint32_t Compass = 0;

    template <class V> void Members(V& v)
    {
        CCANLightSensorBase::Members(v);
        v.value("Front", Front, Decimal());
        v.value("Back", Back, Decimal());
        v.value("Locked", Locked, EnumCodec<WordTable<kLockStateWords>>());
        v.value("Latitude", Latitude, Fixed2());
        v.value("Longitude", Longitude, Fixed2());
        v.value("Altitude", Altitude, Fixed2());
        v.value("Compass", Compass, Decimal());
    }
};

class CCANDoorSensor : public Kind<CCANDoorSensor, CCANSensor, SensorType::CANDoor>
{
public:
    static constexpr const char* kTypeName = "CANDoorSensorType";
    bool Open = false;

    template <class V> void Members(V& v)
    {
        CCANSensor::Members(v);
        v.value("Open", Open, EmptyReads<TrueFalse, false>());
    }
};

class CCANHumiditySensor : public Kind<CCANHumiditySensor, CCANSensor, SensorType::CANHumidity>
{
public:
    static constexpr const char* kTypeName = "CANHumiditySensorType";
    float Percent = 0;

    template <class V> void Members(V& v)
    {
        CCANSensor::Members(v);
        v.value("Percent", Percent, Fixed2());
    }
};

// A CAN digital I/O board: a CAN sensor that also owns input and output points
// with index limits. Both connection flags follow SetConnected.
class CCANDcio : public CCANSensor, public IOList
{
public:
    // Both point lists are bounded (unlimited is false), with separate input and output maxima.
    CCANDcio(uint64_t max_input, uint64_t max_output) : IOList(false, max_input, max_output) {}

    uint32_t PortStatus = 0;

    void SetConnected(bool connected) override
    {
        // Qualified because CSensor and IOList each declare Connected, so the unqualified name
        // would be ambiguous.
        CSensor::Connected = connected;
        IOList::Connected = connected;
    }

    template <class V> void Members(V& v)
    {
        CCANSensor::Members(v);
        v.value("PortStatus", PortStatus, UnsignedDecimal());
        // The Inputs and Outputs lists follow the CAN fields and PortStatus.
        PointMembers(v);
    }
};

class CCANDcio16in3out8cfg : public Kind<CCANDcio16in3out8cfg, CCANDcio, SensorType::CANDcio16in3out8cfg>
{
public:
    static constexpr const char* kTypeName = "CANSixteenInputDCIODeviceType";
    // Kind is given 24 and 11, which CCANDcio's constructor takes as the input and output index
    // limits.
    CCANDcio16in3out8cfg() : Kind(24, 11) {}
};

class CCANDcio2in1out : public Kind<CCANDcio2in1out, CCANDcio, SensorType::CANDcio2in1out>
{
public:
    static constexpr const char* kTypeName = "CANTwoInputDCIODeviceType";
    // Limits 2 and 1: an input with Index 3 or an output with Index 2 is rejected by IsValid.
    CCANDcio2in1out() : Kind(2, 1) {}
};

class FanRpm : public Declared<FanRpm, CListItem>
{
public:
    int32_t Index = 0;
    int32_t Rpm = 0;

    // The element name FanRpmList::Write gives each reading.
    virtual const char* GetNodeName() const { return "FanRpm"; }

    template <class V> void Members(V& v)
    {
        CListItem::Members(v);
        v.value("Index", Index, SignedDecimal());
        v.value("Rpm", Rpm, SignedDecimal());
    }
};

// Fan readings of a DCIO board; writes "FanRpms" only when it holds readings.
class FanRpmList
{
public:
    FanRpmList() = default;
    FanRpmList(const FanRpmList&) = delete;
    FanRpmList& operator=(const FanRpmList&) = delete;
    virtual ~FanRpmList() = default;

    // Appends and takes ownership.
    virtual bool Add(FanRpm* item);
    // The first reading whose Index equals `index`.
    virtual bool Get(int32_t index, FanRpm** item) const;
    // Appends one reading per "FanRpm" child of the "FanRpms" element.
    virtual int Parse(xmlNodePtr node);
    virtual int Write(xmlNodePtr node);

    unsigned size() const { return static_cast<unsigned>(items_.size()); }

    bool empty() const { return items_.empty(); }

private:
    // Owned readings in the order they were added.
    std::vector<std::unique_ptr<FanRpm>> items_;
};

class CCANDcioAndFanRpm : public Kind<CCANDcioAndFanRpm, CCANDcio, SensorType::CANDcioAndFanRpm>
{
public:
    static constexpr const char* kTypeName = "CANIOandFanRpmDeviceType";
    CCANDcioAndFanRpm() : Kind(16, 12) {}

    FanRpmList FanRpms;

    template <class V> void Members(V& v)
    {
        CCANDcio::Members(v);
        // The fan readings come after the DCIO fields and point lists.
        v.embedded("FanRpms", FanRpms);
    }
};

class CCANFanRpmSensor : public Kind<CCANFanRpmSensor, CCANSensor, SensorType::CANFanRpm>
{
public:
    static constexpr const char* kTypeName = "CANFanRpmType";
    uint32_t FanAvgRpm = 0;
    // Inside this class the name FanRpm means this member, hiding the FanRpm class.
    uint32_t FanRpm = 0;

    template <class V> void Members(V& v)
    {
        CCANSensor::Members(v);
        v.value("FanRpm", FanRpm, UnsignedDecimal());
        v.value("FanAvgRpm", FanAvgRpm, UnsignedDecimal());
    }
};

class CCANAirflowSensor : public Kind<CCANAirflowSensor, CCANSensor, SensorType::CANAirflow>
{
public:
    static constexpr const char* kTypeName = "CANAirflowSensorType";
    uint32_t OneMinAvg = 0;
    uint32_t LongTermAvg = 0;

    template <class V> void Members(V& v)
    {
        CCANSensor::Members(v);
        v.value("OneMinAvg", OneMinAvg, DecimalLow16());
        v.value("LongTermAvg", LongTermAvg, DecimalLow16());
    }
};

class CCANIsolationBoardSensor
    : public Kind<CCANIsolationBoardSensor, CCANSensor, SensorType::CANIsolationBoard>
{
public:
    static constexpr const char* kTypeName = "CANIsolationBoardType";
    float InputVoltage = 0;
    float OutputVoltage = 0;
    float TempC = 0;

    template <class V> void Members(V& v)
    {
        CCANSensor::Members(v);
        v.value("InputVoltage", InputVoltage, Fixed2());
        v.value("OutputVoltage", OutputVoltage, Fixed2());
        v.value("TempC", TempC, Fixed2());
    }
};

class CCANLvdbSensor : public Kind<CCANLvdbSensor, CCANSensor, SensorType::CANLvdb>
{
public:
    static constexpr const char* kTypeName = "CANLowVoltageDistributionBoardType";
    uint8_t BitmapFuseNineToSixteen = 0;
    uint8_t BitmapFuseOneToEight = 0;
    float Voltage = 0;

    template <class V> void Members(V& v)
    {
        CCANSensor::Members(v);
        v.value("BitmapFuseOneToEight", BitmapFuseOneToEight, SignedDecimal());
        v.value("BitmapFuseNineToSixteen", BitmapFuseNineToSixteen, SignedDecimal());
        v.value("Voltage", Voltage, Fixed2());
    }
};

class CCANPsrbSensor : public Kind<CCANPsrbSensor, CCANSensor, SensorType::CANPsrb>
{
public:
    static constexpr const char* kTypeName = "CANPowerSupplyRedundancyBoardDeviceType";
    std::vector<float> InputVoltages;
    std::vector<float> OutputVoltages;

    template <class V> void Members(V& v)
    {
        CCANSensor::Members(v);
        // Each vector is written as one "Voltage" child per entry under its own container element.
        v.sequence("InputVoltages", "Voltage", InputVoltages, Fixed2());
        v.sequence("OutputVoltages", "Voltage", OutputVoltages, Fixed2());
    }
};

// No fields beyond CSensor's; only the kind value and type name set it apart.
class CPowerMonitorSensor : public Kind<CPowerMonitorSensor, CSensor, SensorType::PowerMonitor>
{
public:
    static constexpr const char* kTypeName = "PowerMonitorSensorType";
};

class COnboardTempSensor : public Kind<COnboardTempSensor, CTempSensor, SensorType::OnboardTemp>
{
public:
    // Differs from CProcessorTempSensor only in its kind value and type name.
    static constexpr const char* kTypeName = "OnboardTempSensorType";
};

class CProcessorTempSensor : public Kind<CProcessorTempSensor, CTempSensor, SensorType::ProcessorTemp>
{
public:
    static constexpr const char* kTypeName = "ProcessorTempSensorType";
};

class COnboardCabinetFanControlSensor
    : public Kind<COnboardCabinetFanControlSensor, CSensor, SensorType::OnboardCabinetFanControl>
{
public:
    static constexpr const char* kTypeName = "OnboardCabinetFanControlType";
    int32_t FansEnabled = 0;

    template <class V> void Members(V& v)
    {
        CSensor::Members(v);
        v.value("FansEnabled", FansEnabled, SignedDecimal());
    }
};

// Written as it is, but never read back from a document.
class CInvalidSensor : public Kind<CInvalidSensor, CSensor, SensorType::Invalid>
{
public:
    static constexpr const char* kTypeName = "InvalidSensorType";
};

struct SensorTraits
{
    static constexpr const char* kItem = "Sensor";
    // Eighteen kinds, one for every SensorType except Invalid.
    static constexpr const auto& kKinds =
        KindTable<CSensor, CCANTempSensor, CCANLightSensor, CCANLightLuxSensor, CCANMultiDirectionalSensor,
                  CCANDoorSensor, CCANHumiditySensor, CCANDcio16in3out8cfg, CCANDcio2in1out,
                  CCANDcioAndFanRpm, CCANFanRpmSensor, CCANAirflowSensor, CCANIsolationBoardSensor,
                  CCANLvdbSensor, CCANPsrbSensor, CPowerMonitorSensor, COnboardTempSensor,
                  CProcessorTempSensor, COnboardCabinetFanControlSensor>::kEntries;
    // Returns the sensor of whichever listed kind make_typed_item picks for the node.
    static std::unique_ptr<CSensor> Make(const xmlNode* node) { return make_typed_item(kKinds, node); }
};

// Holds sensors of any listed kind through CSensor pointers.
class CSensorList : public ReplacingList<CSensor, SensorTraits>
{
public:
    // The first CAN sensor of that type, resolved address and bus, or null.
    CSensor* FindByAddress(uint64_t address, SensorType type, uint16_t bus) const;
};

} // namespace VpSts
