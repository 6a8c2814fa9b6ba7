#include "xml/document.h"

#include "xml/bounded_parse.h"

#include "tulvar/atomic_file.h"

#include <libxml/parser.h>

#include <cstdint>
#include <mutex>

namespace vpxml {
namespace {

// The stored file: never reach the network, never load external DTDs, never
// substitute entities; keep the parse strict (no recovery).
constexpr int kParseOptions = XML_PARSE_NONET;

struct BufferDeleter
{
    void operator()(xmlChar* buffer) const noexcept { xmlFree(buffer); }
};

} // namespace

void init_library()
{
    static std::once_flag once;
    std::call_once(once, [] { xmlInitParser(); });
}

void DocumentDeleter::operator()(xmlDoc* doc) const noexcept
{
    xmlFreeDoc(doc);
}

DocumentPtr parse_memory(const char* data, std::size_t length)
{
    return parse_within_bounds(data, length,
                               {kMostAttributesOnATag, kMostNamespacesInScope, kMostDistinctNames});
}

DocumentPtr parse_stored(const char* data, std::size_t length)
{
    return parse_within_bounds(data, length, {SIZE_MAX, SIZE_MAX, SIZE_MAX, true});
}

DocumentPtr parse_file(const char* path)
{
    init_library();
    if (path == nullptr)
        return nullptr;
    // xmlReadFile applies the options before it opens the file itself, so a
    // path that names a URL is not fetched either (a context made first and
    // read with xmlCtxtReadFile would open it before taking the options).
    // Without recovery it gives a document only when it is well-formed.
    return DocumentPtr(xmlReadFile(path, nullptr, kParseOptions));
}

xmlNode* root_element(xmlDoc* doc)
{
    return doc ? xmlDocGetRootElement(doc) : nullptr;
}

void declare_namespaces(xmlNode* root, const char* prefix)
{
    xmlNewNs(root, BAD_CAST kNamespaceUri, nullptr);
    xmlNewNs(root, BAD_CAST kNamespaceUri, BAD_CAST prefix);
    xmlNewNs(root, BAD_CAST kXsiUri, BAD_CAST "xsi");
}

DocumentPtr new_document(const char* root_name, const char* prefix)
{
    init_library();
    DocumentPtr doc(xmlNewDoc(BAD_CAST "1.0"));
    if (!doc)
        return nullptr;
    xmlNode* root = xmlNewNode(nullptr, BAD_CAST root_name);
    if (root == nullptr)
        return nullptr;
    declare_namespaces(root, prefix);
    xmlDocSetRootElement(doc.get(), root);
    return doc;
}

bool dump_document(xmlDoc* doc, std::string& text)
{
    if (doc == nullptr)
        return false;
    xmlChar* raw = nullptr;
    int size = 0;
    xmlDocDumpFormatMemoryEnc(doc, &raw, &size, "UTF-8", 1);
    std::unique_ptr<xmlChar, BufferDeleter> buffer(raw);
    if (!buffer || size <= 0)
        return false;
    text.assign(reinterpret_cast<const char*>(buffer.get()), static_cast<std::size_t>(size));
    return true;
}

int copy_to_buffer(const std::string& text, char** buffer, unsigned* length)
{
    char* copy = new char[text.size()];
    text.copy(copy, text.size());
    *buffer = copy;
    *length = static_cast<unsigned>(text.size());
    return static_cast<int>(text.size());
}

int save_document(xmlDoc* doc, const char* path)
{
    if (path == nullptr)
        return -1;
    std::string text;
    if (!dump_document(doc, text))
        return -1;
    if (!tulvar::write_file_atomically(path, text, 0644))
        return -1;
    return static_cast<int>(text.size());
}

} // namespace vpxml
