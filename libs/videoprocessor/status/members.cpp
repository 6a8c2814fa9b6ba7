#include "status/members.h"

#include <libxml/chvalid.h>
#include <libxml/xmlstring.h>

#include <cstdio>
#include <cstring>

namespace VpSts {

const char* first_element_text(const xmlNode* node, const char* name)
{
    for (const xmlNode* child = node->children; child != nullptr; child = child->next) {
        if (vpxml::is_element(child, name))
            return child->children != nullptr ? vpxml::element_text(child) : nullptr;
    }
    return nullptr;
}

namespace {

constexpr const char* kReplacementCharacter = "\xEF\xBF\xBD"; // U+FFFD

// The character at the start of `text` (at most `available` bytes): its length
// in bytes, and whether XML allows it. A byte that does not begin a UTF-8
// character counts as one byte that is not allowed.
struct Character
{
    std::size_t length;
    bool allowed;
};

Character character_at(const char* text, std::size_t available)
{
    int length = available > 4 ? 4 : static_cast<int>(available);
    const int value = xmlGetUTF8Char(reinterpret_cast<const xmlChar*>(text), &length);
    if (value < 0 || length <= 0)
        return {1, false};
    // A value written with more bytes than it needs is not UTF-8 either.
    static constexpr int kShortest[] = {0, 0, 0x80, 0x800, 0x10000};
    const bool shortest = value >= kShortest[length];
    return {static_cast<std::size_t>(length), shortest && xmlIsCharQ(value) != 0};
}

} // namespace

const char* xml_text(const char* text, std::string& cleaned)
{
    if (text == nullptr)
        return nullptr;
    const std::size_t size = std::strlen(text);
    bool clean = true; // no character replaced so far: `text` serves as it is
    for (std::size_t at = 0; at < size;) {
        const Character next = character_at(text + at, size - at);
        if (clean && !next.allowed) {
            cleaned.assign(text, at);
            clean = false;
        }
        if (!clean) {
            if (next.allowed)
                cleaned.append(text + at, next.length);
            else
                cleaned += kReplacementCharacter;
        }
        at += next.length;
    }
    return clean ? text : cleaned.c_str();
}

xmlNodePtr add_text_child(xmlNodePtr parent, const char* name, const char* text)
{
    std::string cleaned;
    return vpxml::add_child(parent, name, xml_text(text, cleaned));
}

void MemberWriter::number(const uint32_t& value)
{
    ValueBuffer text;
    vpxml::set_attribute(node_, "number", U32::Write(value, text));
}

void MemberWriter::content(const std::string& value)
{
    std::string cleaned;
    vpxml::add_text(node_, xml_text(value.c_str(), cleaned));
}

void NodeReader::number(uint32_t& value)
{
    value = vpxml::number_attribute(node_);
}

void NodeReader::content(std::string& value)
{
    if (const char* text = vpxml::element_text(node_))
        value = text;
}

} // namespace VpSts
