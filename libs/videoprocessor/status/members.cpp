#include "status/members.h"

namespace VpSts {

const char* first_element_text(const xmlNode* node, const char* name)
{
    for (const xmlNode* child = node->children; child != nullptr; child = child->next) {
        if (vpxml::is_element(child, name))
            return child->children != nullptr ? vpxml::element_text(child) : nullptr;
    }
    return nullptr;
}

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
    if (const char* text = vpxml::element_text(node_))
        value = text;
}

} // namespace VpSts
