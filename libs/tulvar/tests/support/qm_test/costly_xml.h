// XML documents of the shapes that cost libxml2 far more than their size
// unless the parse bounds them, each under a root element the caller names.
#pragma once

#include <string>

namespace qm_test {

// " a0=\"\" a1=\"\" ..." : `count` attributes for a start tag.
inline std::string attribute_list(int count, const std::string& name = "a")
{
    std::string list;
    for (int i = 0; i < count; ++i)
        list += " " + name + std::to_string(i) + "=\"\"";
    return list;
}

// The root element with `count` attributes on its start tag.
inline std::string many_attributes(const std::string& root, int count)
{
    return "<" + root + attribute_list(count) + "></" + root + ">";
}

// A document type declaration giving element "e" `defaults` attributes
// with default values.
inline std::string defaults_declaration(const std::string& root, int defaults)
{
    std::string text = "<!DOCTYPE " + root + " [<!ATTLIST e";
    for (int i = 0; i < defaults; ++i)
        text += " d" + std::to_string(i) + " CDATA \"x\"";
    return text + ">]>";
}

// That declaration and `elements` empty "e" elements under the root.
inline std::string attribute_defaults(const std::string& root, int defaults, int elements)
{
    std::string text = defaults_declaration(root, defaults) + "<" + root + ">";
    for (int i = 0; i < elements; ++i)
        text += "<e/>";
    return text + "</" + root + ">";
}

// `levels` nested elements under the root, each declaring `per_level` new
// prefixes, and innermost `uses` elements named with the outermost prefix.
inline std::string namespaces_in_scope(const std::string& root, int levels, int per_level, int uses)
{
    std::string text = "<" + root + ">";
    for (int level = 0; level < levels; ++level) {
        text += "<e";
        for (int i = 0; i < per_level; ++i)
            text += " xmlns:p" + std::to_string(level * per_level + i) + "=\"urn:x\"";
        text += ">";
    }
    for (int i = 0; i < uses; ++i)
        text += "<p0:x/>";
    for (int level = 0; level < levels; ++level)
        text += "</e>";
    return text + "</" + root + ">";
}

// `count` empty elements with distinct names n0, n1, ... under the root.
inline std::string distinct_names(const std::string& root, int count)
{
    std::string text = "<" + root + ">";
    for (int i = 0; i < count; ++i)
        text += "<n" + std::to_string(i) + "/>";
    return text + "</" + root + ">";
}

} // namespace qm_test
