#pragma once
// Base of every numbered list item: the "number" attribute and the mark that
// a list's Parse, Clear and CopyFrom use to find items to delete.

#include "config/base_config.h"

#include <cstdint>

namespace VpCfg {

class CListItem : public CBaseConfig
{
public:
    /// Clears the mark and reads the attribute "number" (0 when absent).
    int Parse(xmlNode* node) override;
    /// Adds the attribute "number", then "xsi:type" when the item has a type.
    int Write(xmlNode* node) const override;
    const char* GetNodeName() const override = 0;

    /// Text of the item's "xsi:type" attribute; null for untyped items.
    virtual const char* TypeText() const { return nullptr; }

    bool Marked = false;
    std::uint32_t Number = 0;

protected:
    /// Adds the attribute "number".
    void WriteNumber(xmlNode* node) const;
    /// Adds the attribute "xsi:type" when the item has a type text.
    void WriteTypeAttribute(xmlNode* node) const;
    /// Copies the number; sets no change bit.
    CListItem& operator+=(const CListItem& other)
    {
        Number = other.Number;
        return *this;
    }
};

} // namespace VpCfg
