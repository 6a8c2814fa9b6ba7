/*
 * Loads an XML Schema through libxml2 into three handles, each made from the one before: parser
 * context, parsed schema, validation context. Validation then uses the last handle, and clear
 * frees them in reverse order.
 */
#include "xml/schema.h"

#include <cstdio>

namespace vpxml {

int XmlSchema::load(const char* path)
{
    clear();
    parser_ = xmlSchemaNewParserCtxt(path);
    if (parser_ == nullptr) {
        std::fputs("error: could not create schema context", stdout);
        return -1;
    }
    schema_ = xmlSchemaParse(parser_);
    if (schema_ != nullptr)
        validator_ = xmlSchemaNewValidCtxt(schema_);
    // validator_ stays null when the schema fails to parse, so this one check covers both
    // failures.
    if (validator_ == nullptr) {
        std::fputs("error: could not parse schema from memory", stdout);
        clear();
        return -1;
    }
    return 0;
}

void XmlSchema::clear()
{
    if (validator_ != nullptr)
        xmlSchemaFreeValidCtxt(validator_);
    if (schema_ != nullptr)
        xmlSchemaFree(schema_);
    if (parser_ != nullptr)
        xmlSchemaFreeParserCtxt(parser_);
    // Nulled after freeing so that a later clear or the destructor frees nothing twice.
    validator_ = nullptr;
    schema_ = nullptr;
    parser_ = nullptr;
}

int XmlSchema::validate(xmlDoc* document) const
{
    if (validator_ == nullptr)
        return 0;
    return xmlSchemaValidateDoc(validator_, document) == 0 ? 0 : -1;
}

} // namespace vpxml
