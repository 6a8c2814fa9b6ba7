#pragma once
// The root of the configuration document, element "Config": its own texts,
// one member per section, the computer name taken from the serial-number
// file, and the resource tree that spreads a configuration over a directory.

#include "config/channels.h"
#include "config/clients.h"
#include "config/compositors.h"
#include "config/dcio_devices.h"
#include "config/dimming.h"
#include "config/element_fields.h"
#include "config/inputs.h"
#include "config/network.h"
#include "config/outputs.h"
#include "config/sensors.h"
#include "config/transports.h"

#include <optional>
#include <string>
#include <vector>

namespace VpCfg {

/// File whose first bytes name the computer when the configuration names it
/// "qxvDefault".
constexpr const char* kSerialNumberPath = "/home/Qlr/.settings/serial#";
/// At most this many bytes of the serial-number file are used.
constexpr std::size_t kSerialNumberBytes = 50;

class CGPS : public CElement<CGPS>
{
public:
    static constexpr const char* kNodeName = "GPS";
    static const FieldTable<CGPS>& Fields();

    double Latitude = 0.0;
    double Longitude = 0.0;
    std::string Location = "Tarrow Falls, ZZ USA";
};

class CBrightnessTrip : public CElement<CBrightnessTrip>
{
public:
    static constexpr const char* kNodeName = "BrightnessTrip";
    static const FieldTable<CBrightnessTrip>& Fields();

    bool Enabled = false;
    float High = 100.0f;
    float Low = 0.0f;
};

/// The root's own change bits, one per text.
enum ConfigChangeBits : std::uint32_t
{
    DescriptionChanged = 1,
    TimeZoneChanged = 2,
    ComputerNameChanged = 4,
    SchemaVersionChanged = 8,
};

class CConfig : public CElement<CConfig>
{
public:
    static constexpr const char* kNodeName = "Config";
    static const FieldTable<CConfig>& Fields();

    /// A root with every default; `serial_number_path` names the file the
    /// computer-name rule reads.
    explicit CConfig(std::string serial_number_path = kSerialNumberPath);
    CConfig(const CConfig&) = delete;
    CConfig& operator=(const CConfig&) = delete;

    /// Reads into a temporary default root and merges it into this one on
    /// success (codes of CBaseConfig::Load); a failed load changes nothing.
    int Load(const char* path);
    int Load(const char* text, unsigned length);
    int Load(const std::vector<char>& text);
    /// Load of text the service stored itself (see CBaseConfig::LoadStored).
    int LoadStored(const char* text, unsigned length);

    /// Writes the root and some of its elements as documents under
    /// `directory`. Ok, or Failed for a null directory or one whose path of
    /// "configuration" does not fit. Failures of single documents are
    /// ignored; a document whose path would not fit is left out, never
    /// written under a cut name.
    int SaveResources(const char* directory) const;
    /// Reads such a tree into this root: Ok; NoDirectory for a null directory
    /// or one whose path of "configuration" does not fit; the code of loading
    /// "configuration" when it fails. A document whose path would not fit is not
    /// read.
    int LoadResources(const char* directory);

    /// The name the computer-name rule gives: "hav" and the start of the
    /// serial-number file (up to a zero byte, or to bytes XML text cannot
    /// carry), without trailing white space.
    std::string NameFromSerialNumber() const;

    CGPS GPS;
    CThermalTrip FanTripCelsius;
    CBrightnessTrip FanTripBrightness;
    CSensorList Sensors;
    CClientList Clients;
    CServiceList Services;
    CNetwork Network;
    CDCIO DCIO;
    CCompositorList Compositors;
    CChannelList Channels;
    CInputList Inputs;
    COutputList Outputs;
    std::string Description = "QXV";
    std::string TimeZone = "America/North_Dakota/Center";
    std::string ComputerName = "qxvDefault";
    std::string SchemaVersion = "1.0";

    /// The serial-number file this root reads (kSerialNumberPath unless a
    /// test gives another).
    const std::string SerialNumberPath;
};

/// Text of the node's first text child, or nothing.
std::optional<std::string> xmlElementValue(xmlNode* node);

/// The pattern names of the test-pattern list document.
class TestPatternList
{
public:
    /// 0; -1 when the text does not parse or has no root element.
    int Load(const std::vector<char>& text);
    int Load(const char* text, unsigned length);
    int Parse(xmlNode* node);
    /// Replaces `names` by the texts of the node's "Name" children.
    int ParsePatterns(xmlNode* node, std::vector<std::string>& names);
    static const char* GetElementValue(xmlNode* node);

    void GetQxvPatterns(std::vector<std::string>& names) const { names = PlayerGenerated; }
    void GetDiPatterns(std::vector<std::string>& names) const { names = DisplayInterface; }

private:
    std::vector<std::string> PlayerGenerated;
    std::vector<std::string> DisplayInterface;
};

} // namespace VpCfg
