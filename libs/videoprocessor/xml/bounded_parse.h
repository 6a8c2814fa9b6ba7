#pragma once
// Parsing of text from clients with bounds on what costs libxml2 more than
// the text's size: see parse_memory (document.h), which parses with the
// bounds given there. Split out so the fuzz harness can watch the start tags.

#include "xml/document.h"

#include <cstddef>

namespace vpxml {

/// Warnings libxml2 reports for one parse; past them it reports none. The
/// documents raise none, and each report costs far more than the markup that
/// raised it (a relative namespace URI on every element would multiply the
/// cost of a text by twelve and log three lines for every element).
constexpr std::size_t kWarningsReported = 16;

/// Bounds a parse refuses a document beyond.
struct DocumentBounds
{
    /// Attributes, namespace declarations included, on one start tag.
    std::size_t attributes;
    /// Namespace declarations in scope at once.
    std::size_t namespaces;
    /// Distinct names (elements, attributes, prefixes, namespaces, processing
    /// instruction targets) in the parser's dictionary.
    std::size_t names;
    /// Whether a document type declaration is taken.
    bool document_type = false;
};

/// What a parse saw.
struct ParseCounts
{
    /// Counted before the parse (most_attributes_in_a_tag over the text as
    /// libxml2 decodes it); 0 when the parse ended before counting, or when
    /// it had no bound on attributes and no counts were asked for.
    std::size_t counted = 0;
    /// The most attributes and namespace declarations libxml2 reported on
    /// one start tag.
    std::size_t most_seen = 0;
    /// Distinct names in the parser's dictionary when the parse ended: how
    /// far libxml2 read, whether or not it handed what it read over.
    std::size_t names = 0;
};

/// Parses as parse_memory does, refusing (null) a document beyond `bounds`;
/// `counts`, when given, receives what the parse saw.
DocumentPtr parse_within_bounds(const char* data, std::size_t length, const DocumentBounds& bounds,
                                ParseCounts* counts = nullptr);

} // namespace vpxml
