/*
 * Wraps libxml2 to parse documents from memory or from a file, to create an empty document with
 * one root element, and to write a document as text. Each Document frees its tree when it goes out
 * of scope.
 */
#include "status/xml_document.h"

#include <libxml/parser.h>

#include <climits>

namespace vpxml {

const char* const kVideoProcessorNamespace = "http://www.quellorn.com/2011/videoprocessor";
const char* const kSchemaInstanceNamespace = "http://www.w3.org/2001/XMLSchema-instance";

namespace {

// Safe parse options: no network access; entities stay references and no DTD
// is fetched (neither XML_PARSE_NOENT nor XML_PARSE_DTDLOAD is given).
constexpr int kParseOptions = XML_PARSE_NONET;

void ignore_error(void*, const char*, ...) {}

struct ParserDeleter
{
    void operator()(xmlParserCtxt* ctxt) const { xmlFreeParserCtxt(ctxt); }
};

} // namespace

Document parse_memory_quietly(const char* data, std::size_t length)
{
    // xmlCtxtReadMemory takes the length as an int, so a longer text is turned away rather than
    // cut short.
    if (data == nullptr || length == 0 || length > static_cast<std::size_t>(INT_MAX))
        return nullptr;
    std::unique_ptr<xmlParserCtxt, ParserDeleter> ctxt(xmlNewParserCtxt());
    if (!ctxt || ctxt->sax == nullptr)
        return nullptr;
    // Errors and fatal errors go to ignore_error, so a text that is not well-formed yields null
    // without a report.
    ctxt->sax->error = &ignore_error;
    ctxt->sax->fatalError = &ignore_error;
    ctxt->sax->serror = nullptr;
    return Document(
        xmlCtxtReadMemory(ctxt.get(), data, static_cast<int>(length), nullptr, nullptr, kParseOptions));
}

Document parse_file(const char* path)
{
    if (path == nullptr)
        return nullptr;
    return Document(xmlReadFile(path, nullptr, kParseOptions));
}

Document new_document(const char* root_name)
{
    Document doc(xmlNewDoc(reinterpret_cast<const xmlChar*>("1.0")));
    if (!doc)
        return nullptr;
    xmlNodePtr root = xmlNewDocNode(doc.get(), nullptr, reinterpret_cast<const xmlChar*>(root_name), nullptr);
    // On this failure the tree made so far is freed as doc leaves scope.
    if (root == nullptr)
        return nullptr;
    xmlDocSetRootElement(doc.get(), root);
    return doc;
}

bool format_document(xmlDoc* doc, std::string& text)
{
    xmlChar* buffer = nullptr;
    int size = 0;
    xmlDocDumpFormatMemoryEnc(doc, &buffer, &size, "UTF-8", 1);
    if (buffer == nullptr)
        return false;
    // A size of zero or less gives an empty string and a false result; the buffer is freed with
    // xmlFree either way.
    text.assign(reinterpret_cast<const char*>(buffer), size > 0 ? static_cast<std::size_t>(size) : 0);
    xmlFree(buffer);
    return size > 0;
}

} // namespace vpxml
