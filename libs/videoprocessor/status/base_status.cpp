/*
 * Static helpers for status elements; each forwards to a vpxml routine, so element text, child
 * text, the "number" attribute and hex values are read the same way everywhere.
 */
#include "status/base_status.h"

#include "xml/text_codecs.h"
#include "xml/values.h"

namespace VpSts {

const char* CBaseStatus::GetElementValue(xmlNodePtr node)
{
    return vpxml::element_text(node);
}

const char* CBaseStatus::GetElementValue(xmlNodePtr node, const char* name)
{
    return vpxml::child_text(node, name);
}

bool CBaseStatus::GetElementBool(xmlNodePtr node)
{
    bool value = false; // an element without text is false
    // If read_text leaves the value untouched, the false set above is what is returned.
    vpxml::codecs::read_text(vpxml::codecs::TruePrefix(), vpxml::element_text(node), value);
    return value;
}

uint32_t CBaseStatus::GetNumberAttr(xmlNodePtr node)
{
    return vpxml::number_attribute(node);
}

uint64_t CBaseStatus::ahextoi(const char* text)
{
    return static_cast<uint64_t>(vpxml::ahextoi(text));
}

} // namespace VpSts
