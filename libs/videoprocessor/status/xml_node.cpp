#include "status/xml_node.h"

namespace vpxml {

namespace {
const xmlChar* to_xml(const char* text)
{
    return reinterpret_cast<const xmlChar*>(text);
}
} // namespace

const char* first_text(const xmlNode* node)
{
    if (node == nullptr)
        return nullptr;
    for (const xmlNode* child = node->children; child != nullptr; child = child->next) {
        if (child->type == XML_TEXT_NODE)
            return reinterpret_cast<const char*>(child->content);
    }
    return nullptr;
}

xmlNodePtr first_child_named(const xmlNode* node, const char* name)
{
    if (node == nullptr)
        return nullptr;
    for (xmlNodePtr child = node->children; child != nullptr; child = child->next) {
        if (is_element_named(child, name))
            return child;
    }
    return nullptr;
}

bool is_element_named(const xmlNode* node, const char* name)
{
    return node->type == XML_ELEMENT_NODE && xmlStrEqual(node->name, to_xml(name));
}

xmlNodePtr add_child(xmlNodePtr parent, const char* name, const char* text)
{
    // xmlNewTextChild stores the text as it is and escapes it when saving,
    // unlike xmlNewChild, which would take it as already-escaped markup.
    const bool has_text = text != nullptr && text[0] != '\0';
    return xmlNewTextChild(parent, nullptr, to_xml(name), has_text ? to_xml(text) : nullptr);
}

void set_attribute(xmlNodePtr node, const char* name, const char* value)
{
    // xmlNewProp keeps a prefixed name such as "xsi:type" as one literal name.
    xmlNewProp(node, to_xml(name), to_xml(value));
}

Attribute::Attribute(const xmlNode* node, const char* name) : value_(xmlGetProp(node, to_xml(name))) {}

Attribute::~Attribute()
{
    if (value_ != nullptr)
        xmlFree(value_);
}

} // namespace vpxml
