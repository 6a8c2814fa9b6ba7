#pragma once
// libxml2 set-up and whole-document work shared by the configuration and
// status documents: safe parsing of text and files, the document envelope
// with the video-processor namespaces, formatted output and crash-safe saving.

#include <libxml/tree.h>

#include <cstddef>
#include <memory>
#include <string>

namespace vpxml {

/// Default namespace of both documents; its path is "/2011/videoprocessor".
constexpr const char* kNamespaceUri = "http://schemas.quellorn.com/2011/videoprocessor";
/// XML Schema instance namespace, declared with the prefix "xsi".
constexpr const char* kXsiUri = "http://www.w3.org/2001/XMLSchema-instance";

/// Initialises libxml2 once per process; every function here calls it first.
void init_library();

struct DocumentDeleter
{
    void operator()(xmlDoc* doc) const noexcept;
};
using DocumentPtr = std::unique_ptr<xmlDoc, DocumentDeleter>;

// Bounds on a document parse_memory takes, each far above what the documents
// use, so that no text costs libxml2 more than its size is worth. Beyond them
// libxml2's cost grows faster than the text: it compares each attribute of a
// start tag with every earlier one, looks each prefix up through every
// namespace declaration in scope, and its dictionary of names stops growing
// its table, so lookups slow as names are added.

/// Attributes on one start tag, namespace declarations included. The
/// documents put at most 3 on one (the root's three declarations; a list
/// item has "number" and "xsi:type"). Text with this many on every tag costs
/// about twice an ordinary document of its size (twice as many, three times).
constexpr std::size_t kMostAttributesOnATag = 128;
/// Namespace declarations in scope at once. The documents declare 3.
constexpr std::size_t kMostNamespacesInScope = 64;
/// Distinct names in the parser's dictionary: element, attribute and
/// processing-instruction names, prefixes and namespace URIs. The richest
/// documents put under 130 there; the classes of both documents know under
/// 400 names.
constexpr std::size_t kMostDistinctNames = 8192;

/// Parses text from memory without network access, external DTDs or entity
/// substitution. Errors are swallowed; the first warnings keep libxml2's
/// default report (kWarningsReported, bounded_parse.h). Null when the text is
/// not well-formed or empty, when libxml2 cannot take it whole (a text or an
/// attribute value longer than it reads, text it cannot decode), and when it
/// has a document type declaration or goes beyond one of the bounds above;
/// the parse stops at the first error or bound passed and reads nothing
/// after it.
DocumentPtr parse_memory(const char* data, std::size_t length);

/// Parses text the service wrote itself (its stored configuration file) as
/// such text always loaded: as parse_memory, with a document type
/// declaration taken and none of the bounds above, which guard the service
/// against text from clients. What keeps a parse's cost in proportion to
/// the text without refusing a document stays: the parse stops at its first
/// error, names only are interned, xml:id values are not indexed, and only
/// the first warnings are reported.
DocumentPtr parse_stored(const char* data, std::size_t length);

/// Parses a file with the same safe options; libxml2 reports problems on
/// standard error. Null when the file cannot be read or is not well-formed.
DocumentPtr parse_file(const char* path);

/// The document's root element, or null.
xmlNode* root_element(xmlDoc* doc);

/// Declares on `root` the default namespace, the same namespace again with
/// `prefix`, and "xsi"; the element keeps no namespace of its own.
void declare_namespaces(xmlNode* root, const char* prefix);

/// A new document (XML 1.0) whose root element `root_name` declares the
/// namespaces (see declare_namespaces).
DocumentPtr new_document(const char* root_name, const char* prefix);

/// Formatted (indented) UTF-8 text of the document with its XML declaration.
/// False when libxml2 produced nothing.
bool dump_document(xmlDoc* doc, std::string& text);

/// Copies `text` into a new array (released with delete[], not
/// zero-terminated) for callers that take documents as raw buffers. Returns
/// the length.
int copy_to_buffer(const std::string& text, char** buffer, unsigned* length);

/// Writes the formatted document to `path` through a temporary file that
/// replaces the target only when complete (mode 0644). Returns the number of
/// bytes written, or -1 with the previous file left whole.
int save_document(xmlDoc* doc, const char* path);

} // namespace vpxml
