#pragma once
// The list shapes of the status document. A list owns its items.
//   ReplacingList: Parse deletes the items, then makes one per item element
//                  (of the class that its "xsi:type" names, for a family).
//   KeyedList:     Parse re-reads the item with the same "number" in place
//                  and appends items for numbers it does not hold.
#include "status/base_status.h"
#include "xml/item_index.h"
#include "xml/values.h"

#include <memory>
#include <vector>

namespace VpSts {

template <class Item> class ItemVector
{
public:
    // The item at `index`, or null when the index is not below the count.
    Item* operator[](const unsigned& index) const
    {
        return index < items_.size() ? items_[index].get() : nullptr;
    }
    // Appends `item` and takes ownership of it.
    void Add(Item* item) { items_.emplace_back(item); }
    void Add(std::unique_ptr<Item> item) { items_.push_back(std::move(item)); }
    void Clear() { items_.clear(); }
    unsigned size() const { return static_cast<unsigned>(items_.size()); }
    bool empty() const { return items_.empty(); }

    // The first item for which `match` holds, or null.
    template <class Match> Item* FindIf(Match match) const
    {
        for (const auto& item : items_) {
            if (match(*item))
                return item.get();
        }
        return nullptr;
    }

protected:
    Item* Append(std::unique_ptr<Item> item)
    {
        items_.push_back(std::move(item));
        return items_.back().get();
    }
    void WriteItems(xmlNodePtr node, const char* item_name)
    {
        for (const auto& item : items_)
            item->Write(vpxml::add_child(node, item_name));
    }

    std::vector<std::unique_ptr<Item>> items_;
};

// One entry of a family's type table: the "xsi:type" name and its class.
template <class Base> struct KindEntry
{
    const char* name;
    std::unique_ptr<Base> (*make)();
};

template <class Base, class T> constexpr KindEntry<Base> kind_entry()
{
    return {T::kTypeName, [] { return std::unique_ptr<Base>(new T()); }};
}

/// The type table of a family, built from the one list of its kinds.
template <class Base, class... Kinds> struct KindTable
{
    static constexpr KindEntry<Base> kEntries[] = {kind_entry<Base, Kinds>()...};
};

template <class Base, std::size_t N>
std::unique_ptr<Base> make_kind(const KindEntry<Base> (&table)[N], const char* type_name)
{
    const KindEntry<Base>* entry = vpxml::find_by_name(table, &KindEntry<Base>::name, type_name);
    return entry != nullptr ? entry->make() : nullptr;
}

// Item factory of a family chosen by the "type" attribute (any prefix).
template <class Base, std::size_t N>
std::unique_ptr<Base> make_typed_item(const KindEntry<Base> (&table)[N], const xmlNode* node)
{
    vpxml::XmlText type = vpxml::get_attribute(node, "type");
    return type ? make_kind(table, type.get()) : nullptr;
}

// `Traits` gives `kItem` (the item element's name) and
// `static std::unique_ptr<Item> Make(const xmlNode*)` (null skips the element).
template <class Item, class Traits, class Base = CBaseStatus>
class ReplacingList : public Base, public ItemVector<Item>
{
public:
    int Parse(xmlNodePtr node) override
    {
        this->Clear();
        for (xmlNodePtr child = node->children; child != nullptr; child = child->next) {
            if (!vpxml::is_element(child, Traits::kItem))
                continue;
            if (std::unique_ptr<Item> item = Traits::Make(child))
                this->Append(std::move(item))->Parse(child);
        }
        return 0;
    }
    int Write(xmlNodePtr node) override
    {
        this->WriteItems(node, Traits::kItem);
        return 0;
    }
};

// `Traits` gives `kList` and `kItem`, the list's and the item's element names.
template <class Item, class Traits> class KeyedList : public CBaseStatus, public ItemVector<Item>
{
public:
    int Parse(xmlNodePtr node) override
    {
        // The items are found through an index built once, not by a walk
        // over the list for every child.
        vpxml::ItemIndex<Item> index;
        const auto key_of = [](const Item& item) { return vpxml::ItemIndex<Item>::Key(item.number); };
        index.Rebuild(this->items_, key_of);
        for (xmlNodePtr child = node->children; child != nullptr; child = child->next) {
            if (!vpxml::is_element(child, Traits::kItem))
                continue;
            const std::uint64_t key = vpxml::ItemIndex<Item>::Key(GetNumberAttr(child));
            Item* item = index.Find(key);
            const bool added = item == nullptr;
            if (added)
                item = this->Append(std::make_unique<Item>());
            item->Parse(child);
            index.Note(key, item, added, this->items_, key_of);
        }
        return 0;
    }
    int Write(xmlNodePtr node) override
    {
        this->WriteItems(node, Traits::kItem);
        return 0;
    }
    virtual const char* GetNodeName() const { return Traits::kList; }

    // The first item with that number, or null.
    Item* Find(uint32_t number) const
    {
        return this->FindIf([number](const Item& item) { return item.number == number; });
    }
};

} // namespace VpSts
