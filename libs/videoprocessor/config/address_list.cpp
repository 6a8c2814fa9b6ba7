/*
 * Reads, writes and merges a single address item, and gives the address list its single plain
 * kind. Any change of the text marks every value of the item changed.
 */
#include "config/address_list.h"

namespace VpCfg {

int CAddress::Parse(xmlNode* node)
{
    CListItem::Parse(node);
    const char* text = vpxml::element_text(node);
    // No content keeps the old text, and equal text sets no flags, so reloading an unchanged
    // document keeps the mask that CListItem::Parse left.
    if (text != nullptr && Text != text) {
        Text = text;
        ChangeFlags = kAllChanged;
    }
    return 0;
}

int CAddress::Write(xmlNode* node) const
{
    CListItem::Write(node);
    vpxml::add_text(node, Text.c_str());
    return 0;
}

CAddress& CAddress::operator+=(const CAddress& other)
{
    CListItem::operator+=(other);
    if (Text != other.Text) {
        Text = other.Text;
        ChangeFlags = kAllChanged;
    }
    return *this;
}

const std::vector<ItemKind<CAddress>>& AddressListTraits::Kinds()
{
    // Allocated once and never freed, so the reference stays valid even during static destruction.
    static const std::vector<ItemKind<CAddress>>& kinds =
        *new std::vector<ItemKind<CAddress>>{PlainKind<CAddress>()};
    return kinds;
}

} // namespace VpCfg
