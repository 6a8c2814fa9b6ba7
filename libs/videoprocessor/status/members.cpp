#include "status/members.h"

#include <cstdio>

namespace VpSts {

void MemberWriter::number(const uint32_t& value)
{
    ValueBuffer text;
    vpxml::set_attribute(node_, "number", U32::Write(value, text));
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
    if (const char* text = vpxml::element_text(node_))
        value = text;
}

} // namespace VpSts
