/*
 * Loads a configuration element from an XML document and saves it to one. Loading parses text or a
 * file, checks it against the schema, and gives the root element to the subclass Parse. Saving
 * builds a document through BuildDocument and then saves or dumps it. The static value helpers
 * pass straight through to vpxml.
 */
#include "config/base_config.h"

#include "config/document_io.h"
#include "xml/document.h"
#include "xml/values.h"

#include <limits>

namespace VpCfg {

int CBaseConfig::Parse(xmlNode*)
{
    return 0;
}

int CBaseConfig::Write(xmlNode*) const
{
    return 0;
}

int CBaseConfig::Save(const char* path) const
{
    if (path == nullptr)
        return ResultCode::Failed;
    // A file's root is named "Config", while SerializeToString uses the element's own node name.
    vpxml::DocumentPtr doc = BuildDocument(*this, "Config");
    return doc ? vpxml::save_document(doc.get(), path) : ResultCode::Failed;
}

int CBaseConfig::Save(char** buffer, unsigned* length) const
{
    if (buffer == nullptr || length == nullptr)
        return ResultCode::Failed;
    std::string text;
    // A result of 0 means nothing was produced, and the caller's buffer is not touched.
    if (SerializeToString(text) == 0)
        return 0;
    return vpxml::copy_to_buffer(text, buffer, length);
}

int CBaseConfig::Load(const char* text, unsigned length)
{
    return LoadDocument(vpxml::parse_memory(text, length));
}

int CBaseConfig::LoadStored(const char* text, unsigned length)
{
    return LoadDocument(vpxml::parse_stored(text, length));
}

int CBaseConfig::LoadDocument(vpxml::DocumentPtr doc)
{
    if (!doc)
        return ResultCode::Failed;
    // The schema check comes before the root lookup, so any nonzero validation result gives
    // TextInvalid.
    if (Validate(doc.get()) != 0)
        return ResultCode::TextInvalid;
    xmlNode* root = vpxml::root_element(doc.get());
    if (root == nullptr)
        return ResultCode::Failed;
    // Any negative Parse result is a failure; zero or positive is success.
    return Parse(root) < 0 ? ResultCode::Failed : ResultCode::Ok;
}

int CBaseConfig::Load(const char* path)
{
    vpxml::DocumentPtr doc = vpxml::parse_file(path);
    if (!doc)
        return ResultCode::FileUnreadable;
    if (Validate(doc.get()) != 0)
        return ResultCode::FileInvalid;
    xmlNode* root = vpxml::root_element(doc.get());
    if (root == nullptr)
        return ResultCode::FileWithoutRoot;
    // For a file, a refusal by Parse reports FileUnreadable, the same code as a document that did
    // not parse.
    return Parse(root) < 0 ? ResultCode::FileUnreadable : ResultCode::Ok;
}

int CBaseConfig::SerializeToString(std::string& text) const
{
    // The largest size_t as the limit means any length fits.
    return SerializeToString(text, std::numeric_limits<std::size_t>::max());
}

int CBaseConfig::SerializeToString(std::string& text, std::size_t limit) const
{
    // The text is replaced only when the document was written whole. The
    // budget counts less than the text holds, so a document within it is
    // measured exactly by its text.
    vpxml::TextBudget budget(limit);
    vpxml::DocumentPtr doc = BuildDocument(*this, GetNodeName(), &budget);
    std::string written;
    // The length check also catches text over the limit that the budget did not flag. Example:
    // with a limit of 100, a 120-byte dump gives 0.
    if (!doc || budget.Exceeded() || !vpxml::dump_document(doc.get(), written) || written.size() > limit)
        return 0;
    // Swapped in only after every check passed, so a failure leaves the caller's text as it was.
    text.swap(written);
    return 1;
}

int CBaseConfig::UpdateSchema(const char* path)
{
    return Schema.load(path);
}

void CBaseConfig::ClearSchema()
{
    Schema.clear();
}

int CBaseConfig::Validate(xmlDoc* document) const
{
    return Schema.validate(document);
}

const char* CBaseConfig::GetElementValue(xmlNode* node)
{
    return vpxml::element_text(node);
}

const char* CBaseConfig::GetElementValue(xmlNode* node, const char* name)
{
    return vpxml::child_text(node, name);
}

unsigned CBaseConfig::GetNumberAttr(xmlNode* node)
{
    return vpxml::number_attribute(node);
}

long CBaseConfig::ahextoi(const char* text)
{
    return vpxml::ahextoi(text);
}

long CBaseConfig::DurationtoMS(const char* text)
{
    // The unsigned count is cast, so values beyond the signed range wrap.
    return static_cast<long>(vpxml::duration_ms(text));
}

int CBaseConfig::MStoDuration(unsigned long ms, char* buffer, unsigned size)
{
    return vpxml::ms_to_duration(ms, buffer, size);
}

} // namespace VpCfg
