#pragma once
// List of addresses: numbered items that each hold one text.

#include "config/config_list.h"
#include "config/list_item.h"

#include <string>

namespace VpCfg {

class CAddress : public CListItem
{
public:
    int Parse(xmlNode* node) override;
    /// The number attribute and the text as the item element's content.
    int Write(xmlNode* node) const override;
    const char* GetNodeName() const override { return "Address"; }
    CAddress& operator+=(const CAddress& other);

    std::string Text;
};

struct AddressListTraits
{
    static constexpr const char* kNodeName = "Addresses";
    static constexpr const char* kItemName = "Address";
    static constexpr bool kTyped = false;
    static const std::vector<ItemKind<CAddress>>& Kinds();
};

class CAddressList : public CConfigList<CAddress, AddressListTraits>
{
};

} // namespace VpCfg
