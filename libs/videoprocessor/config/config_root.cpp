/*
 * Reads and writes the top configuration document and its tree of per-item resource files. Every
 * CConfig::Load parses into a fresh CConfig with the same serial-number path and merges it in with
 * += only when parsing returned 0, so a failed load leaves this object's values untouched.
 * SaveResources writes the main document, then one file per Vessix6 output, input, compositor,
 * network device and channel under directories numbered by list position. LoadResources reads the
 * main document straight into this object and then reads those files back by the same paths. Test
 * pattern lists keep two name lists read from a document of their own.
 */
#include "config/config_root.h"

#include "xml/document.h"
#include "xml/values.h"

#include <cstdarg>
#include <cstdio>
#include <sys/stat.h>

namespace VpCfg {
namespace {

constexpr const char* kDefaultComputerName = "qxvDefault";
// Every name built from the serial number starts with this prefix, even when the file is missing
// or empty.
constexpr const char* kComputerNamePrefix = "hav";

/// Reads a computer name; "qxvDefault" is replaced by the name the
/// serial-number file gives.
bool ReadComputerName(CConfig& self, xmlNode* child)
{
    // An element with no text returns false and leaves ComputerName as it is.
    const char* text = vpxml::element_text(child);
    if (text == nullptr)
        return false;
    std::string name = text;
    if (name == kDefaultComputerName)
        name = self.NameFromSerialNumber();
    return detail::StoreIfDifferent(self.ComputerName, name);
}

/// Resource paths are formed in a buffer of this size; a path that does not
/// fit is refused rather than cut.
constexpr std::size_t kPathSize = 256;
using PathBuffer = char[kPathSize];

// The format attribute lets the compiler check each call's arguments against its format string.
bool FormatPath(PathBuffer& path, const char* format, ...) __attribute__((format(printf, 2, 3)));
bool FormatPath(PathBuffer& path, const char* format, ...)
{
    va_list args;
    va_start(args, format);
    const int length = std::vsnprintf(path, sizeof path, format, args);
    va_end(args);
    // vsnprintf returns the length the whole text needs. A 300-character path gives 300, which is
    // not below 256, so it is refused even though the buffer holds a cut, terminated copy.
    return length >= 0 && static_cast<std::size_t>(length) < sizeof path;
}

/// Creates a directory of the tree (mode 0775); an existing one is fine and
/// other failures show when its documents are saved.
void MakeDirectory(const char* format, const char* directory, int position = -1)
{
    PathBuffer path;
    // The default position of -1 means the format takes only the directory; otherwise the position
    // fills its %d.
    const bool fits =
        position < 0 ? FormatPath(path, format, directory) : FormatPath(path, format, directory, position);
    if (fits)
        ::mkdir(path, 0775);
}

/// Saves one element of the tree; a path that does not fit is skipped.
void SaveResource(const CBaseConfig& element, const char* format, const char* directory, int position)
{
    PathBuffer path;
    if (FormatPath(path, format, directory, position))
        element.Save(path);
}

/// Runs `load` with the path of one element of the tree, when it fits.
template <class Load> void LoadResource(const char* format, const char* directory, int position, Load&& load)
{
    PathBuffer path;
    if (FormatPath(path, format, directory, position))
        load(path);
}

/// Calls `each` with every item of the list and its position.
template <class List, class Each> void ForEach(const List& list, Each&& each)
{
    // Stops at the first null, which operator[] returns once i reaches the count. Add refuses null
    // items, so no item is skipped early.
    for (unsigned i = 0; list[i] != nullptr; ++i)
        each(*list[i], static_cast<int>(i));
}

} // namespace

const FieldTable<CGPS>& CGPS::Fields()
{
    using F = VpCfg::Fields<CGPS>;
    static const FieldTable<CGPS>& fields = *new FieldTable<CGPS>{
        F::Value<&CGPS::Latitude, Fixed6>("Latitude"),
        F::Value<&CGPS::Longitude, Fixed6>("Longitude"),
        F::Value<&CGPS::Location, Verbatim>("Location"),
    };
    return fields;
}

const FieldTable<CBrightnessTrip>& CBrightnessTrip::Fields()
{
    using F = VpCfg::Fields<CBrightnessTrip>;
    static const FieldTable<CBrightnessTrip>& fields = *new FieldTable<CBrightnessTrip>{
        F::Value<&CBrightnessTrip::Enabled, OneZero>("Enabled"),
        F::Value<&CBrightnessTrip::High, Fixed6>("High"),
        F::Value<&CBrightnessTrip::Low, Fixed6>("Low"),
    };
    return fields;
}

const FieldTable<CConfig>& CConfig::Fields()
{
    using C = CConfig;
    using F = VpCfg::Fields<C>;
    // Built on the first call and never destroyed. Only the four scalar values carry a change-flag
    // bit here.
    static const FieldTable<C>& fields = *new FieldTable<C>{
        F::Value<&C::SchemaVersion, Verbatim>("SchemaVersion").Bits(SchemaVersionChanged),
        F::Value<&C::Description, Verbatim>("Description").Bits(DescriptionChanged),
        F::Value<&C::TimeZone, Verbatim>("TimeZone").Bits(TimeZoneChanged),
        F::Value<&C::ComputerName, Verbatim>("ComputerName")
            .Bits(ComputerNameChanged)
            .ReadWith(&ReadComputerName),
        F::Member<&C::GPS>("GPS"),
        F::Member<&C::FanTripCelsius>("FanTripCelsius"),
        F::Member<&C::Network>("Network"),
        F::Member<&C::DCIO>("DCIO"),
        F::Member<&C::Sensors>("Sensors"),
        F::Member<&C::Clients>("Clients"),
        F::Member<&C::Services>("Services"),
        F::Member<&C::Compositors>("Compositors"),
        F::Member<&C::Channels>("Channels"),
        F::Member<&C::Inputs>("Inputs"),
        F::Member<&C::Outputs>("Outputs"),
        F::Member<&C::FanTripBrightness>("FanTripBrightness"),
    };
    return fields;
}

CConfig::CConfig(std::string serial_number_path) : SerialNumberPath(std::move(serial_number_path)) {}

int CConfig::Load(const char* path)
{
    // The temporary has the same serial-number path, so a placeholder computer name resolves as it
    // would here. Parsing into it rather than into this object means a failed parse changes
    // nothing.
    CConfig loaded(SerialNumberPath);
    const int code = loaded.CBaseConfig::Load(path);
    if (code == 0)
        *this += loaded;
    return code;
}

int CConfig::Load(const char* text, unsigned length)
{
    CConfig loaded(SerialNumberPath);
    const int code = loaded.CBaseConfig::Load(text, length);
    if (code == 0)
        *this += loaded;
    return code;
}

int CConfig::LoadStored(const char* text, unsigned length)
{
    CConfig loaded(SerialNumberPath);
    const int code = loaded.CBaseConfig::LoadStored(text, length);
    if (code == 0)
        *this += loaded;
    return code;
}

int CConfig::Load(const std::vector<char>& text)
{
    return Load(text.data(), static_cast<unsigned>(text.size()));
}

std::string CConfig::NameFromSerialNumber() const
{
    std::string name = kComputerNamePrefix;
    // When the file cannot be opened the name is just the prefix.
    if (std::FILE* file = std::fopen(SerialNumberPath.c_str(), "rb")) {
        char bytes[kSerialNumberBytes];
        const std::size_t count = std::fread(bytes, 1, sizeof bytes, file);
        std::fclose(file);
        // The name ends where XML text could not carry the bytes as they are, so
        // that the written document reads back with the same name.
        name.append(bytes, vpxml::xml_text_length(bytes, count));
    }
    // The prefix has no white space, so it is never shortened.
    name.erase(name.find_last_not_of(" \t\r\n") + 1);
    // For example, if all five appended bytes "1234\n" are kept, the name is "hav1234\n"; its last
    // non-space is at index 6, so erasing from 7 leaves "hav1234".
    return name;
}

int CConfig::SaveResources(const char* directory) const
{
    PathBuffer path;
    // A null or too-long directory fails before any directory is made or any file is written.
    if (directory == nullptr || !FormatPath(path, "%s/configuration", directory))
        return ResultCode::Failed;
    MakeDirectory("%s", directory);
    // The top directory is made first so the main document has a place to go; Save's result is not
    // checked.
    Save(path);

    MakeDirectory("%s/output", directory);
    ForEach(Outputs, [&](const COutput& item, int i) {
        const auto* output = dynamic_cast<const CVessix6Output*>(&item);
        // Outputs that are not Vessix6 write nothing but still use up their position. With outputs
        // [other, Vessix6], the Vessix6 output writes under output/1.
        if (output == nullptr || output->GetType() != Vessix6)
            return;
        MakeDirectory("%s/output/%d", directory, i);
        SaveResource(output->Dimming, "%s/output/%d/dimming", directory, i);
        SaveResource(output->Redundancy, "%s/output/%d/redundancy", directory, i);
    });

    MakeDirectory("%s/input", directory);
    ForEach(Inputs, [&](const CInput& input, int i) {
        MakeDirectory("%s/input/%d", directory, i);
        SaveResource(input.ProcAmp, "%s/input/%d/procamp", directory, i);
        SaveResource(input.TestPatterns, "%s/input/%d/testpatterns", directory, i);
    });

    MakeDirectory("%s/compositor", directory);
    ForEach(Compositors, [&](const CCompositor& compositor, int i) {
        // A compositor is a single file, compositor/N, with no directory of its own.
        SaveResource(compositor, "%s/compositor/%d", directory, i);
    });

    MakeDirectory("%s/network", directory);
    MakeDirectory("%s/network/networkdevice", directory);
    ForEach(Network.NetworkDevices, [&](const CNetworkDevice& device, int i) {
        SaveResource(device, "%s/network/networkdevice/%d", directory, i);
    });

    MakeDirectory("%s/channel", directory);
    ForEach(Channels,
            [&](const CChannel& channel, int i) { SaveResource(channel, "%s/channel/%d", directory, i); });
    // Returns 0 whatever the individual saves did.
    return 0;
}

int CConfig::LoadResources(const char* directory)
{
    PathBuffer path;
    // The same first check as SaveResources, but reported as NoDirectory.
    if (directory == nullptr || !FormatPath(path, "%s/configuration", directory))
        return ResultCode::NoDirectory;
    // Loads into this object through the base loader rather than the merging CConfig::Load. The
    // lists read here fix the positions the per-item paths below use.
    const int code = CBaseConfig::Load(path);
    // Only a negative code stops here; a positive one still goes on to the per-item files.
    if (code < 0)
        return code;

    ForEach(Outputs, [&](COutput& item, int i) {
        auto* output = dynamic_cast<CVessix6Output*>(&item);
        if (output == nullptr || output->GetType() != Vessix6)
            return;
        LoadResource("%s/output/%d/dimming", directory, i,
                     [&](const char* file) { output->Dimming.CBaseConfig::Load(file); });
        LoadResource("%s/output/%d/redundancy", directory, i,
                     [&](const char* file) { output->Redundancy.CBaseConfig::Load(file); });
    });
    ForEach(Compositors, [&](CCompositor& compositor, int i) {
        LoadResource("%s/compositor/%d", directory, i, [&](const char* file) { compositor.Load(file); });
    });
    ForEach(Inputs, [&](CInput& input, int i) {
        LoadResource("%s/input/%d/procamp", directory, i,
                     [&](const char* file) { input.ProcAmp.Load(file); });
        LoadResource("%s/input/%d/testpatterns", directory, i,
                     [&](const char* file) { input.TestPatterns.Load(file); });
    });
    ForEach(Network.NetworkDevices, [&](CNetworkDevice& device, int i) {
        LoadResource("%s/network/networkdevice/%d", directory, i,
                     [&](const char* file) { device.Load(file); });
    });
    ForEach(Channels, [&](CChannel& channel, int i) {
        LoadResource("%s/channel/%d", directory, i, [&](const char* file) { channel.Load(file); });
    });
    // Returns 0 however the per-item loads turned out.
    return 0;
}

std::optional<std::string> xmlElementValue(xmlNode* node)
{
    const char* text = vpxml::element_text(node);
    // Returning nullopt keeps a missing text apart from an empty string.
    if (text == nullptr)
        return std::nullopt;
    return std::string(text);
}

int TestPatternList::Load(const std::vector<char>& text)
{
    return Load(text.data(), static_cast<unsigned>(text.size()));
}

int TestPatternList::Load(const char* text, unsigned length)
{
    vpxml::DocumentPtr doc = vpxml::parse_memory(text, length);
    // root points into doc, so Parse must run while doc is still in scope; a text that does not
    // parse gives no root.
    xmlNode* root = vpxml::root_element(doc.get());
    if (root == nullptr)
        return ResultCode::Failed;
    return Parse(root);
}

int TestPatternList::Parse(xmlNode* node)
{
    for (xmlNode* child = node ? node->children : nullptr; child != nullptr; child = child->next) {
        // Only the list whose element appears is cleared and refilled, so a missing one keeps its
        // old names; a second "PlayerGenerated" element replaces what the first gave.
        if (vpxml::is_element(child, "PlayerGenerated"))
            ParsePatterns(child, PlayerGenerated);
        else if (vpxml::is_element(child, "DisplayInterface"))
            ParsePatterns(child, DisplayInterface);
    }
    return 0;
}

int TestPatternList::ParsePatterns(xmlNode* node, std::vector<std::string>& names)
{
    names.clear();
    for (xmlNode* child = node ? node->children : nullptr; child != nullptr; child = child->next) {
        // A "Name" element with no text is skipped rather than stored as an empty name, and other
        // children are ignored.
        const char* text = vpxml::is_element(child, "Name") ? vpxml::element_text(child) : nullptr;
        if (text != nullptr)
            names.emplace_back(text);
    }
    return 0;
}

const char* TestPatternList::GetElementValue(xmlNode* node)
{
    // Null when the node has no text.
    return vpxml::element_text(node);
}

} // namespace VpCfg
