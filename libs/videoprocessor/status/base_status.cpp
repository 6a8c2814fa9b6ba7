#include "status/base_status.h"

#include "status/value_codecs.h"
#include "status/xml_node.h"

#include <cstdlib>
#include <cstring>

namespace VpSts {

const char* CBaseStatus::GetElementValue(xmlNodePtr node)
{
    return vpxml::first_text(node);
}

const char* CBaseStatus::GetElementValue(xmlNodePtr node, const char* name)
{
    return vpxml::first_text(vpxml::first_child_named(node, name));
}

bool CBaseStatus::GetElementBool(xmlNodePtr node)
{
    return read_loose_bool(vpxml::first_text(node));
}

uint32_t CBaseStatus::GetNumberAttr(xmlNodePtr node)
{
    return read_number_attribute(node);
}

uint64_t CBaseStatus::ahextoi(const char* text)
{
    return read_hex(text);
}

} // namespace VpSts
