#include "status/members.h"

#include <cstdio>

namespace VpSts {

void MemberWriter::number(const uint32_t& value)
{
    char text[16];
    std::snprintf(text, sizeof text, "%u", value);
    vpxml::set_attribute(node_, "number", text);
}

void MemberWriter::content(const std::string& value)
{
    if (!value.empty())
        xmlNodeAddContent(node_, reinterpret_cast<const xmlChar*>(value.c_str()));
}

uint32_t read_number_attribute(const xmlNode* node)
{
    vpxml::Attribute number(node, "number");
    return number ? static_cast<uint32_t>(std::strtol(number.c_str(), nullptr, 10)) : 0;
}

void NodeReader::number(uint32_t& value)
{
    value = read_number_attribute(node_);
}

void NodeReader::content(std::string& value)
{
    if (const char* text = vpxml::first_text(node_))
        value = text;
}

} // namespace VpSts
