#pragma once
// Base of every status element, and the base of every list item.
#include "status/members.h"

#include <libxml/tree.h>

#include <cstdint>

namespace VpSts {

class CBaseStatus
{
public:
    virtual ~CBaseStatus() = default;
    // Reads the element's attributes and children from `node`, the element itself.
    virtual int Parse(xmlNodePtr node) = 0;
    // Writes the element's attributes and children under `node`, which the
    // caller created with the element's name.
    virtual int Write(xmlNodePtr node) = 0;

    // Content of the first text child of `node`, or null.
    static const char* GetElementValue(xmlNodePtr node);
    // Content of the first text child of the first child element named `name`.
    static const char* GetElementValue(xmlNodePtr node, const char* name);
    // True when the text begins with "true" or with "1".
    static bool GetElementBool(xmlNodePtr node);
    // The attribute "number" in decimal, 0 when missing.
    static uint32_t GetNumberAttr(xmlNodePtr node);
    // "0x..." or "#..." in hexadecimal; any other text gives 0.
    static uint64_t ahextoi(const char* text);
};

class CListItem : public Declared<CListItem, CBaseStatus>
{
public:
    uint32_t number = 0;

    template <class V> void Members(V& v) { v.number(number); }
};

} // namespace VpSts
