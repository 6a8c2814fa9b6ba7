#pragma once
// Reading and writing whole libxml2 documents. Parsing never reaches the
// network, never expands external entities and never loads a DTD.
#include <libxml/tree.h>

#include <cstddef>
#include <memory>
#include <string>

namespace vpxml {

// Namespace of the video-processor documents and of XML Schema instances.
extern const char* const kVideoProcessorNamespace;
extern const char* const kSchemaInstanceNamespace;

struct DocumentDeleter
{
    void operator()(xmlDoc* doc) const { xmlFreeDoc(doc); }
};
using Document = std::unique_ptr<xmlDoc, DocumentDeleter>;

// Parses text from memory (it need not end in a zero byte). Errors are not
// reported; warnings go to libxml2's default handler. Null when the text is
// not well-formed.
Document parse_memory_quietly(const char* data, std::size_t length);

// Parses a file with libxml2's default error reporting.
Document parse_file(const char* path);

// A new document of version "1.0" whose root element `name` has no namespace.
Document new_document(const char* root_name);

// The document as indented UTF-8 text with the XML declaration.
bool format_document(xmlDoc* doc, std::string& text);

} // namespace vpxml
