#pragma once
// Document envelopes of configuration elements and of the point lists: the
// whole-document wrapper around an element's Write, and the direct stream
// load and save used by a few elements.

#include "config/base_config.h"
#include "xml/document.h"
#include "xml/text_budget.h"

#include <sstream>

namespace VpCfg {

/// A document whose root element is named by the element and carries the
/// namespaces (the second one with `prefix`), filled by the element's Write;
/// with a budget, what Write adds is counted against it (xml/text_budget.h).
vpxml::DocumentPtr BuildDocument(const CBaseConfig& element, const char* prefix,
                                 vpxml::TextBudget* budget = nullptr);

/// Parses text (libxml2's default error report) and hands the root element to
/// `parse`. Returns what `parse` returns, or ResultCode::Failed when the text
/// does not parse or has no root element.
template <class ParseRoot> int LoadDirect(const char* text, int length, ParseRoot&& parse)
{
    if (length <= 0)
        return ResultCode::Failed;
    vpxml::DocumentPtr doc = vpxml::parse_memory(text, static_cast<std::size_t>(length));
    xmlNode* root = vpxml::root_element(doc.get());
    if (root == nullptr)
        return ResultCode::Failed;
    return parse(root);
}

/// Writes a document with the root element `root_name` (prefix "Config"),
/// filled by `write`, into the stream. Returns the byte count, or
/// ResultCode::Failed when the stream is not good or nothing was produced.
template <class WriteRoot>
int SaveToStream(std::stringstream& stream, const char* root_name, WriteRoot&& write)
{
    if (!stream.good())
        return ResultCode::Failed;
    vpxml::DocumentPtr doc = vpxml::new_document(root_name, "Config");
    if (!doc)
        return ResultCode::Failed;
    write(vpxml::root_element(doc.get()));
    std::string text;
    if (!vpxml::dump_document(doc.get(), text))
        return ResultCode::Failed;
    stream << text;
    return static_cast<int>(text.size());
}

/// Parses text straight into an element (no temporary): what its Parse
/// returns for the root element, or ResultCode::Failed as LoadDirect.
template <class Element> int LoadElementDirect(Element& element, const char* text, int length)
{
    return LoadDirect(text, length, [&](xmlNode* root) { return element.Parse(root); });
}

/// Writes an element into the stream as a document whose root element has
/// the element's name; returns as SaveToStream.
template <class Element> int SaveElementToStream(const Element& element, std::stringstream& stream)
{
    return SaveToStream(stream, element.GetNodeName(), [&](xmlNode* root) { element.Write(root); });
}

} // namespace VpCfg
