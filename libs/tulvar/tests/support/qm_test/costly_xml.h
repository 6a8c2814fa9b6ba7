// XML documents of the shapes that cost libxml2 far more than their size
// unless the parse bounds them, each under a root element the caller names.
#pragma once

#include <cstddef>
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

// ASCII text in UTF-16LE, without a byte-order mark.
inline std::string utf16le(const std::string& ascii)
{
    std::string text;
    for (const char c : ascii) {
        text += c;
        text += '\0';
    }
    return text;
}

// ASCII text in UTF-16LE behind an XML declaration in ASCII that names the
// encoding: libxml2 takes it at the end of the name, so the UTF-16 starts an
// odd number of bytes in.
inline std::string declared_utf16le(const std::string& ascii)
{
    return "<?xml version=\"1.0\" encoding=\"UTF-16LE\"" + utf16le("?>" + ascii);
}

// The root with an attribute value whose first character is not ASCII and
// whose first `length` bytes are that character and 'v's, followed in the
// value by processing instructions as far as `instructions` bytes of them go.
// libxml2 gives up on a value once it has read one byte more than its
// longest text: with `length` that many, it stops right before the
// instructions.
inline std::string long_value_with_instructions(const std::string& root, std::size_t length,
                                                std::size_t instructions)
{
    std::string text = "<" + root + " a=\"\xc3\xa9";
    text.append(length - 2, 'v');
    for (std::size_t i = 0, used = 0; used < instructions; ++i) {
        const std::string instruction = "<?t" + std::to_string(i) + "?>";
        text += instruction;
        used += instruction.size();
    }
    return text + "\"/>";
}

// The root holding two texts of `half` bytes around a reference, one text
// node for libxml2.
inline std::string split_text(const std::string& root, std::size_t half)
{
    return "<" + root + ">" + std::string(half, 'd') + "&amp;" + std::string(half, 'd') + "</" + root + ">";
}

} // namespace qm_test
