#include "status/status.h"

#include "status/xml_document.h"

#include <cstdio>

namespace VpSts {

const char* const kProductFamilyNames[8] = {"QX-3160", "QX-3060", "QX-2060", "QX-3250",
                                            "QX-3150", "QX-3050", "QM-4420", "QM-4400"};

namespace {

// "0x" and both words as eight hexadecimal digits; only the low word is read.
struct SiliconIdText
{
    bool Format(const SiliconIdWords& id, ValueText& text) const
    {
        text.format("0x%08x%08x", id.High, id.Low);
        return true;
    }
    bool Read(const char* text, SiliconIdWords& id) const
    {
        if (text == nullptr)
            return false;
        id.Low = static_cast<uint32_t>(read_hex(text));
        return true;
    }
};

} // namespace

template <class V> void CStatus::Members(V& v)
{
    v.value("SchemaVersion", SchemaVersion, Text());
    v.value("GUID", GUID, Text());
    v.value(
        "ProductFamily", ProductFamily,
        names_of<ProductFamilyType>(kProductFamilyNames, 0, static_cast<int>(ProductFamilyType::Unknown)));
    v.value("FirmwareVersion", FirmwareVersion, Text());
    v.value("DisplayFirmwareVersion", DisplayFirmwareVersion, Text());
    v.value("Uptime", Uptime, Text());
    v.value("TimeOfDay", TimeOfDay, Text());
    v.value("DSTActive", DSTActive, LooseBool);
    v.value("TotalSystemMemoryKB", TotalSystemMemoryKB, U64());
    v.value("FreeSystemMemoryKB", FreeSystemMemoryKB, U64());
    v.value("TotalSystemStorageKB", TotalSystemStorageKB, U64());
    v.value("FreeSystemStorageKB", FreeSystemStorageKB, U64());
    v.value("ResetRequired", ResetRequired, TrueOrOne);
    v.value("ConfigurationTimestamp", ConfigurationTimestamp, Text());
    v.value("HardwareID", HardwareID, HardwareId);
    v.value("SiliconID", SiliconID, SiliconIdText());
    v.value("SerialNumber", SerialNumber, I32());
    v.element("Network", Network);
    v.element("DCIO", DCIO);
    v.element("Sensors", Sensors);
    v.element("Compositors", Compositors);
    v.element("Inputs", Inputs);
    v.element("Outputs", Outputs);
    v.element("SolarInfo", SolarInfo);
    v.fixed("DiagnosticsServiceVersion", "1.0");
    v.value("ErrorFlags", ErrorFlags, WriteOnly<Text>());
}

CStatus::CStatus()
{
    SolarInfo.CalculatedSunrise = "nil";
    SolarInfo.CalculatedSunset = "nil";
}

CStatus::~CStatus()
{
    ClearSchema();
}

int CStatus::Parse(xmlNodePtr node)
{
    Sensors.Clear();
    Network.NetworkDevices.Clear();
    Network.DNS.Addresses.Clear();
    Outputs.Clear();
    Inputs.Clear();
    parse_members(*this, node);
    return 0;
}

int CStatus::Write(xmlNodePtr node)
{
    const auto* uri = reinterpret_cast<const xmlChar*>(vpxml::kVideoProcessorNamespace);
    xmlNewNs(node, uri, nullptr);
    xmlNewNs(node, uri, reinterpret_cast<const xmlChar*>("Status"));
    xmlNewNs(node, reinterpret_cast<const xmlChar*>(vpxml::kSchemaInstanceNamespace),
             reinterpret_cast<const xmlChar*>("xsi"));
    write_members(*this, node);
    return 0;
}

int CStatus::LoadDocument(xmlDocPtr doc)
{
    if (doc == nullptr)
        return -1;
    if (Validate(doc) != 0)
        return -1;
    xmlNodePtr root = xmlDocGetRootElement(doc);
    if (root == nullptr)
        return -1;
    return Parse(root) < 0 ? -1 : 0;
}

int CStatus::Load(const char* text, uint32_t length)
{
    vpxml::Document doc = vpxml::parse_memory_quietly(text, length);
    return LoadDocument(doc.get());
}

int CStatus::Load(const char* path)
{
    vpxml::Document doc = vpxml::parse_file(path);
    return LoadDocument(doc.get());
}

int CStatus::Load(const std::vector<char>& data)
{
    vpxml::Document doc = vpxml::parse_memory_quietly(data.data(), data.size());
    return LoadDocument(doc.get());
}

std::string CStatus::ToString()
{
    std::string text;
    vpxml::Document doc = vpxml::new_document("State");
    if (!doc)
        return text;
    Write(xmlDocGetRootElement(doc.get()));
    if (!vpxml::format_document(doc.get(), text))
        text.clear();
    return text;
}

int CStatus::Save(const char* path)
{
    if (path == nullptr)
        return -1;
    vpxml::Document doc = vpxml::new_document("State");
    if (!doc)
        return -1;
    Write(xmlDocGetRootElement(doc.get()));
    return xmlSaveFormatFileEnc(path, doc.get(), "UTF-8", 1);
}

int CStatus::Save(char** buffer, uint32_t* length)
{
    if (buffer == nullptr || length == nullptr)
        return -1;
    const std::string text = ToString();
    if (text.empty())
        return -1;
    char* copy = new char[text.size()];
    text.copy(copy, text.size());
    *buffer = copy;
    *length = static_cast<uint32_t>(text.size());
    return static_cast<int>(text.size());
}

int CStatus::Save(std::stringstream* stream)
{
    if (stream == nullptr || !stream->good())
        return -1;
    const std::string text = ToString();
    stream->write(text.data(), static_cast<std::streamsize>(text.size()));
    return static_cast<int>(text.size());
}

int CStatus::UpdateSchema(const char* location)
{
    ClearSchema();
    schema_parser_ = xmlSchemaNewParserCtxt(location);
    if (schema_parser_ == nullptr) {
        std::printf("error: could not create schema context");
        return -1;
    }
    schema_ = xmlSchemaParse(schema_parser_);
    if (schema_ == nullptr) {
        std::printf("error: could not parse schema from memory");
        ClearSchema();
        return -1;
    }
    schema_validator_ = xmlSchemaNewValidCtxt(schema_);
    if (schema_validator_ == nullptr) {
        std::printf("error: could not parse schema from memory");
        ClearSchema();
        return -1;
    }
    return 0;
}

void CStatus::ClearSchema()
{
    if (schema_validator_ != nullptr)
        xmlSchemaFreeValidCtxt(schema_validator_);
    if (schema_ != nullptr)
        xmlSchemaFree(schema_);
    if (schema_parser_ != nullptr)
        xmlSchemaFreeParserCtxt(schema_parser_);
    schema_validator_ = nullptr;
    schema_ = nullptr;
    schema_parser_ = nullptr;
}

int CStatus::Validate(xmlDocPtr doc)
{
    if (schema_validator_ == nullptr)
        return 0;
    return xmlSchemaValidateDoc(schema_validator_, doc) == 0 ? 0 : -1;
}

} // namespace VpSts
