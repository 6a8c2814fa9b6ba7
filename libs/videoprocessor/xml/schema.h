#pragma once
// Optional XML Schema validation shared by the configuration and status
// documents: the libxml2 handles of one loaded schema, freed with it.

#include <libxml/tree.h>
#include <libxml/xmlschemas.h>

namespace vpxml {

class XmlSchema
{
public:
    XmlSchema() = default;
    ~XmlSchema() { clear(); }
    // The handles belong to the element that loaded them: never copied.
    XmlSchema(const XmlSchema&) = delete;
    XmlSchema& operator=(const XmlSchema&) = delete;

    /// Replaces the schema by the one at `path`: 0, or -1 with a message on
    /// standard output and no schema left.
    int load(const char* path);
    void clear();
    /// 0 when no schema is loaded or the document is valid, else -1.
    int validate(xmlDoc* document) const;

private:
    xmlSchemaParserCtxtPtr parser_ = nullptr;
    xmlSchemaPtr schema_ = nullptr;
    xmlSchemaValidCtxtPtr validator_ = nullptr;
};

} // namespace vpxml
