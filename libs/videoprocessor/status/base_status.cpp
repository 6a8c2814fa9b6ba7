#include "status/base_status.h"

#include "config/xml_values.h"
#include "status/value_codecs.h"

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
    return read_loose_bool(vpxml::element_text(node));
}

uint32_t CBaseStatus::GetNumberAttr(xmlNodePtr node)
{
    return vpxml::number_attribute(node);
}

uint64_t CBaseStatus::ahextoi(const char* text)
{
    return read_hex(text);
}

} // namespace VpSts
