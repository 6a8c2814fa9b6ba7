/*
 * Maps CStatus to the status document whose root is "State". Members names each field once, with
 * its element name and text rule, so Parse and Write share one list through parse_members and
 * write_members. Each Load overload turns text, a file or a byte vector into a document and hands
 * it to LoadDocument. LoadDocument checks it against the schema held in schema_, which
 * UpdateSchema and ClearSchema change between loads, and then parses the root. Save and ToString
 * build a fresh document through NewDocument and Write, then serialise it.
 */
#include "status/status.h"

#include "xml/document.h"

#include <cstdio>

namespace VpSts {

namespace {

// Used both as the prefix of new documents and for the namespaces that Write declares on a bare
// node.
constexpr const char* kPrefix = "Status";

// "0x" and both words as eight hexadecimal digits; only the low word is read.
struct SiliconIdText
{
    // The buffer is filled in place and returned. For example, High 1 and Low 0xabc give
    // "0x0000000100000abc".
    static const char* Write(const SiliconIdWords& id, ValueBuffer& buffer)
    {
        std::snprintf(buffer, sizeof buffer, "0x%08x%08x", id.High, id.Low);
        return buffer;
    }
    static bool Read(const char* text, SiliconIdWords& id)
    {
        // Only the low 32 bits of the parsed value are kept, and High keeps whatever it held. For
        // example, "0x0000000100000abc" stores Low 0xabc.
        id.Low = static_cast<uint32_t>(vpxml::ahextoi(text));
        // Always succeeds, so any text is accepted for this element.
        return true;
    }
};

} // namespace

// Each call pairs an element name with a member and a text rule. The visitor meets the fields in
// this order, whether it is reading or writing.
template <class V> void CStatus::Members(V& v)
{
    v.value("SchemaVersion", SchemaVersion, Verbatim());
    v.value("GUID", GUID, Verbatim());
    v.value("ProductFamily", ProductFamily,
            EnumOrUnknown<WordTable<kProductFamilyWords, 0, static_cast<int>(ProductFamilyType::Unknown)>>());
    v.value("FirmwareVersion", FirmwareVersion, Verbatim());
    v.value("DisplayFirmwareVersion", DisplayFirmwareVersion, Verbatim());
    v.value("Uptime", Uptime, Verbatim());
    v.value("TimeOfDay", TimeOfDay, Verbatim());
    v.value("DSTActive", DSTActive, EmptyReads<TruePrefix, false>());
    v.value("TotalSystemMemoryKB", TotalSystemMemoryKB, Decimal64());
    v.value("FreeSystemMemoryKB", FreeSystemMemoryKB, Decimal64());
    v.value("TotalSystemStorageKB", TotalSystemStorageKB, Decimal64());
    v.value("FreeSystemStorageKB", FreeSystemStorageKB, Decimal64());
    v.value("ResetRequired", ResetRequired, EmptyReads<TrueFalse, false>());
    v.value("ConfigurationTimestamp", ConfigurationTimestamp, Verbatim());
    v.value("HardwareID", HardwareID, Hex26());
    v.value("SiliconID", SiliconID, SiliconIdText());
    v.value("SerialNumber", SerialNumber, SignedDecimal());
    v.element("Network", Network);
    v.element("DCIO", DCIO);
    v.element("Sensors", Sensors);
    v.element("Compositors", Compositors);
    v.element("Inputs", Inputs);
    v.element("Outputs", Outputs);
    v.element("SolarInfo", SolarInfo);
    // No member backs this element; the visitor is given the constant "1.0".
    v.fixed("DiagnosticsServiceVersion", "1.0");
    v.value("ErrorFlags", ErrorFlags, WriteOnly<Verbatim>());
}

CStatus::CStatus()
{
    // A fresh status therefore writes both solar times as xsi:nil elements instead of empty text.
    SolarInfo.CalculatedSunrise = "nil";
    SolarInfo.CalculatedSunset = "nil";
}

int CStatus::Parse(xmlNodePtr node)
{
    // These lists are emptied so that items missing from the new text do not survive. Compositors,
    // DCIO and SolarInfo are not cleared, so their contents are updated by the parse.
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
    // A document made by NewDocument already declares the namespaces.
    if (node->nsDef == nullptr)
        vpxml::declare_namespaces(node, kPrefix);
    write_members(*this, node);
    return 0;
}

vpxml::DocumentPtr CStatus::NewDocument()
{
    vpxml::DocumentPtr doc = vpxml::new_document("State", kPrefix);
    // When no document could be made, Write is skipped and the null pointer reaches the callers,
    // which report failure.
    if (doc)
        Write(vpxml::root_element(doc.get()));
    return doc;
}

int CStatus::LoadDocument(xmlDocPtr doc)
{
    if (doc == nullptr)
        return ResultCode::Failed;
    // A nonzero result from the schema check rejects the document before any member changes.
    if (Validate(doc) != 0)
        return ResultCode::Failed;
    xmlNodePtr root = xmlDocGetRootElement(doc);
    if (root == nullptr)
        return ResultCode::Failed;
    // CStatus::Parse as shown always returns 0, so a document that passes the schema and has a
    // root loads as Ok.
    return Parse(root) < 0 ? ResultCode::Failed : ResultCode::Ok;
}

int CStatus::Load(const char* text, uint32_t length)
{
    // When no document results, LoadDocument receives null and returns Failed.
    vpxml::DocumentPtr doc = vpxml::parse_memory(text, length);
    return LoadDocument(doc.get());
}

int CStatus::Load(const char* path)
{
    vpxml::DocumentPtr doc = vpxml::parse_file(path);
    return LoadDocument(doc.get());
}

int CStatus::Load(const std::vector<char>& data)
{
    vpxml::DocumentPtr doc = vpxml::parse_memory(data.data(), data.size());
    return LoadDocument(doc.get());
}

std::string CStatus::ToString()
{
    std::string text;
    vpxml::DocumentPtr doc = NewDocument();
    // Both a missing document and a failed dump give an empty string, never partial text.
    if (!doc || !vpxml::dump_document(doc.get(), text))
        text.clear();
    return text;
}

int CStatus::Save(const char* path)
{
    vpxml::DocumentPtr doc = NewDocument();
    // The result of save_document is returned unchanged.
    return doc ? vpxml::save_document(doc.get(), path) : ResultCode::Failed;
}

int CStatus::Save(char** buffer, uint32_t* length)
{
    if (buffer == nullptr || length == nullptr)
        return ResultCode::Failed;
    const std::string text = ToString();
    // An empty text covers every failure of ToString, so nothing is allocated in that case.
    if (text.empty())
        return ResultCode::Failed;
    return vpxml::copy_to_buffer(text, buffer, length);
}

int CStatus::Save(std::stringstream* stream)
{
    // The stream must be usable before anything is built.
    if (stream == nullptr || !stream->good())
        return ResultCode::Failed;
    const std::string text = ToString();
    stream->write(text.data(), static_cast<std::streamsize>(text.size()));
    // An empty text writes nothing and returns 0 rather than Failed.
    return static_cast<int>(text.size());
}

int CStatus::UpdateSchema(const char* location)
{
    // The schema loaded here checks every later Load until it is replaced or cleared.
    return schema_.load(location);
}

void CStatus::ClearSchema()
{
    schema_.clear();
}

int CStatus::Validate(xmlDocPtr doc)
{
    return schema_.validate(doc);
}

} // namespace VpSts
