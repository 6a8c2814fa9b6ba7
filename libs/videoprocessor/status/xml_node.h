#pragma once
// Small libxml2 tree helpers shared by the XML documents. They know nothing of
// the element classes built on top of them.
#include <libxml/tree.h>

#include <string>

namespace vpxml {

// Content of the first text node among the children of `node`, or null.
const char* first_text(const xmlNode* node);

// First child element of `node` whose name equals `name` exactly, or null.
xmlNodePtr first_child_named(const xmlNode* node, const char* name);

// True when `node` is an element named `name`.
bool is_element_named(const xmlNode* node, const char* name);

// Appends an element named `name` under `parent`. A non-empty `text` becomes
// its content; the text is escaped on output, so "&" and "<" survive.
xmlNodePtr add_child(xmlNodePtr parent, const char* name, const char* text = nullptr);

// Adds the attribute `name` (taken literally, prefix included) with `value`.
void set_attribute(xmlNodePtr node, const char* name, const char* value);

// The value of an attribute read with xmlGetProp, freed on destruction.
class Attribute
{
public:
    Attribute(const xmlNode* node, const char* name);
    ~Attribute();
    Attribute(const Attribute&) = delete;
    Attribute& operator=(const Attribute&) = delete;

    explicit operator bool() const { return value_ != nullptr; }
    const char* c_str() const { return reinterpret_cast<const char*>(value_); }

private:
    xmlChar* value_;
};

} // namespace vpxml
