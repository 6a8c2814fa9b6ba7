/*
 * Implements the attribute handling that CListItem declares: Write emits number before xsi:type,
 * and the helpers let subclasses emit either one alone, as CPoint does with the type.
 */
#include "config/list_item.h"

#include "xml/values.h"

namespace VpCfg {

int CListItem::Parse(xmlNode* node)
{
    Marked = false;
    Number = vpxml::number_attribute(node);
    return 0;
}

int CListItem::Write(xmlNode* node) const
{
    WriteNumber(node);
    WriteTypeAttribute(node);
    return 0;
}

void CListItem::WriteNumber(xmlNode* node) const
{
    vpxml::set_number_attribute(node, Number);
}

void CListItem::WriteTypeAttribute(xmlNode* node) const
{
    if (const char* type = TypeText())
        vpxml::set_attribute(node, "xsi:type", type);
}

} // namespace VpCfg
