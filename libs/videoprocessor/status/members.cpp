/*
 * Non-template parts of the member visitors: the "number" attribute and the element's own text.
 */
#include "status/members.h"

namespace VpSts {

void MemberWriter::number(const uint32_t& value)
{
    vpxml::set_number_attribute(node_, value);
}

void MemberWriter::content(const std::string& value)
{
    vpxml::add_text(node_, value.c_str());
}

void NodeReader::number(uint32_t& value)
{
    value = vpxml::number_attribute(node_);
}

void NodeReader::content(std::string& value)
{
    // An element without text leaves the string as it was.
    if (const char* text = vpxml::element_text(node_))
        value = text;
}

} // namespace VpSts
