#pragma once
// The numbered lists of the configuration document. A list owns its items,
// updates them in place by number (and kind) when it reads a newer text,
// appends new ones, deletes the rest, and merges another list position by
// position or rebuilds itself from it.

#include "config/base_config.h"
#include "xml/item_index.h"
#include "xml/text_budget.h"
#include "xml/values.h"

#include <cstdint>
#include <memory>
#include <type_traits>
#include <vector>

namespace VpCfg {

/// One kind of item a list can hold.
template <class Item> struct ItemKind
{
    int type = 0;                    // the family's GetType value
    const char* type_text = nullptr; // "xsi:type" text; made by Parse from it unless the fallback
    std::unique_ptr<Item> (*make)() = nullptr;
    bool (*is_kind)(const Item&) = nullptr;      // dynamic class test
    void (*merge)(Item&, const Item&) = nullptr; // item += other, both of this kind
    bool fallback = false;                       // made by a copy for an item of no known kind

    /// This kind, also made by a copy for an item of no known kind.
    ItemKind AsFallback() const
    {
        ItemKind kind = *this;
        kind.fallback = true;
        return kind;
    }
};

/// The kind of class K (which declares `kType`) in a list of Item.
template <class Item, class K> ItemKind<Item> KindOf(const char* type_text)
{
    ItemKind<Item> kind;
    kind.type = static_cast<int>(K::kType);
    kind.type_text = type_text;
    kind.make = [] { return std::unique_ptr<Item>(new K()); };
    kind.is_kind = [](const Item& item) {
        if constexpr (std::is_same_v<K, Item>)
            return true;
        else
            return dynamic_cast<const K*>(&item) != nullptr;
    };
    kind.merge = [](Item& item, const Item& other) {
        K* mine = dynamic_cast<K*>(&item);
        const K* theirs = dynamic_cast<const K*>(&other);
        if (mine != nullptr && theirs != nullptr)
            *mine += *theirs;
    };
    return kind;
}

/// The single kind of a plain list.
template <class Item> ItemKind<Item> PlainKind()
{
    ItemKind<Item> kind;
    kind.make = [] { return std::unique_ptr<Item>(new Item()); };
    kind.is_kind = [](const Item&) { return true; };
    kind.merge = [](Item& item, const Item& other) { item += other; };
    return kind;
}

/// The kind a list element makes: the one named by its "type" attribute for a
/// typed list (null when absent or unknown), the single kind otherwise.
template <class Traits> const auto* KindFromText(xmlNode* child)
{
    const auto& kinds = Traits::Kinds();
    using Kind = std::decay_t<decltype(kinds.front())>;
    if constexpr (!Traits::kTyped) {
        return &kinds.front();
    } else {
        vpxml::XmlText type = vpxml::get_attribute(child, "type");
        const Kind* kind = vpxml::find_by_name(kinds, &Kind::type_text, type.get());
        return kind != nullptr && !kind->fallback ? kind : nullptr;
    }
}

/// The "xsi:type" text of the first kind of that type, or null.
template <class Item> const char* KindText(const std::vector<ItemKind<Item>>& kinds, int type)
{
    for (const ItemKind<Item>& kind : kinds) {
        if (kind.type == type)
            return kind.type_text;
    }
    return nullptr;
}

/// The kind a copy makes for an item of no known kind, or null.
template <class Item> const ItemKind<Item>* FallbackKind(const std::vector<ItemKind<Item>>& kinds)
{
    for (const ItemKind<Item>& kind : kinds) {
        if (kind.fallback)
            return &kind;
    }
    return nullptr;
}

/// A list of Item. `Traits` gives `kNodeName`, `kItemName`, `kTyped` (items
/// are made from "xsi:type") and `Kinds()`: for a typed list every kind in
/// the order the copy tests them (most derived first); a copy skips an item
/// of no known kind unless one kind is marked as the fallback.
template <class Item, class Traits> class CConfigList : public CBaseConfig
{
public:
    using ItemType = Item;
    using Kind = ItemKind<Item>;

    CConfigList() = default;
    CConfigList(const CConfigList&) = delete;
    CConfigList& operator=(const CConfigList&) = delete;

    /// The item at `index`, or null when the index is not below the count.
    Item* operator[](const unsigned& index) const
    {
        return index < Items.size() ? Items[index].get() : nullptr;
    }
    unsigned size() const { return static_cast<unsigned>(Items.size()); }
    bool empty() const { return Items.empty(); }

    /// Appends the item and takes ownership.
    void Add(std::unique_ptr<Item> item)
    {
        if (!item)
            return;
        Items.push_back(std::move(item));
        ChangeFlags = kAllChanged;
    }
    void Add(Item* item) { Add(std::unique_ptr<Item>(item)); }

    /// Marks every item; deletes nothing.
    void Clear()
    {
        for (auto& item : Items)
            item->Marked = true;
    }

    /// Deletes the marked items, keeping the order of the others.
    void CleanUp()
    {
        const std::size_t before = Items.size();
        std::vector<std::unique_ptr<Item>> kept;
        kept.reserve(before);
        for (auto& item : Items) {
            if (!item->Marked)
                kept.push_back(std::move(item));
        }
        Items.swap(kept);
        if (Items.size() != before)
            ChangeFlags = kAllChanged;
    }

    /// The first item with that number (any kind).
    Item* Find(unsigned number) const
    {
        for (const auto& item : Items) {
            if (item->Number == number)
                return item.get();
        }
        return nullptr;
    }

    /// The first item with that number and kind.
    template <class Type> Item* Find(unsigned number, Type type) const
    {
        for (const auto& item : Items) {
            if (item->Number == number && TypeOf(*item) == static_cast<int>(type))
                return item.get();
        }
        return nullptr;
    }

    /// Replaces every item by a copy of the other list's items; a copy from
    /// the list itself changes nothing.
    void CopyFrom(const CConfigList& other)
    {
        if (&other == this)
            return;
        if (!Items.empty())
            ChangeFlags = kAllChanged;
        Items.clear();
        for (const auto& source : other.Items) {
            const Kind* kind = KindOfItem(*source);
            if (kind == nullptr)
                continue;
            std::unique_ptr<Item> copy = kind->make();
            kind->merge(*copy, *source);
            if (kind->is_kind(*source) == false) // the fallback kind keeps the number only
                copy->Number = source->Number;
            Items.push_back(std::move(copy));
            ChangeFlags = kAllChanged;
        }
    }

    /// Merges position by position when both lists hold the same kinds in the
    /// same order, otherwise rebuilds this list from the other.
    CConfigList& operator+=(const CConfigList& other)
    {
        if (!SameShape(other)) {
            CopyFrom(other);
            return *this;
        }
        for (std::size_t i = 0; i < Items.size(); ++i) {
            if (const Kind* kind = SharedKind(*Items[i], *other.Items[i]))
                kind->merge(*Items[i], *other.Items[i]);
        }
        return *this;
    }

    int Parse(xmlNode* node) override
    {
        Clear();
        // The items are found through an index built once, not by a walk
        // over the list for every child.
        Index index;
        index.Rebuild(Items, KeyOf);
        for (xmlNode* child = node ? node->children : nullptr; child != nullptr; child = child->next)
            ParseItem(child, &index);
        CleanUp();
        return 0;
    }

    /// One child of Parse: reads the item it names (by number and kind) or a
    /// new one appended for it; children of another name or kind are skipped.
    int ParseItem(xmlNode* child) { return ParseItem(child, nullptr); }

    /// Writes the items in order; stops once the document's text is known
    /// to pass its budget (xml/text_budget.h).
    int Write(xmlNode* node) const override
    {
        vpxml::add_items(node, Traits::kItemName, Items,
                         [](const auto& item, xmlNode* child) { item->Write(child); });
        return 0;
    }

    bool IsChanged() const override
    {
        bool changed = ChangeFlags != 0;
        for (const auto& item : Items) {
            if (item->IsChanged()) // every item is asked
                changed = true;
        }
        return changed;
    }

    void ClearChangeFlag() override
    {
        ChangeFlags = 0;
        for (auto& item : Items)
            item->ClearChangeFlag();
    }

    const char* GetNodeName() const override { return Traits::kNodeName; }

protected:
    using Index = vpxml::ItemIndex<Item>;

    /// ParseItem through `index` (the first item of each number and kind of
    /// this list) when one is given, else through Find.
    int ParseItem(xmlNode* child, Index* index)
    {
        if (!vpxml::is_element(child, Traits::kItemName))
            return 0;
        const Kind* kind = ParsedKind(child);
        if (kind == nullptr)
            return 0;
        // Plain lists have one kind of type 0, so this matches by number.
        const std::uint32_t number = vpxml::number_attribute(child);
        const std::uint64_t key = Index::Key(number, kind->type);
        Item* item = index != nullptr ? index->Find(key) : Find(number, kind->type);
        const bool added = item == nullptr;
        if (added) {
            Items.push_back(kind->make());
            item = Items.back().get();
            ChangeFlags = kAllChanged;
        }
        item->Parse(child);
        if (index != nullptr)
            index->Note(key, item, added, Items, KeyOf);
        return 0;
    }

    static std::uint64_t KeyOf(const Item& item) { return Index::Key(item.Number, TypeOf(item)); }

    static int TypeOf(const Item& item)
    {
        if constexpr (Traits::kTyped)
            return static_cast<int>(item.GetType());
        else
            return 0;
    }

    static const Kind* ParsedKind(xmlNode* child) { return KindFromText<Traits>(child); }

    static const Kind* KindOfItem(const Item& item)
    {
        for (const Kind& kind : Traits::Kinds()) {
            if (kind.is_kind(item))
                return &kind;
        }
        return FallbackKind(Traits::Kinds());
    }

    static const Kind* SharedKind(const Item& a, const Item& b)
    {
        for (const Kind& kind : Traits::Kinds()) {
            if (kind.is_kind(a) && kind.is_kind(b))
                return &kind;
        }
        return nullptr;
    }

    bool SameShape(const CConfigList& other) const
    {
        if (Items.size() != other.Items.size())
            return false;
        for (std::size_t i = 0; i < Items.size(); ++i) {
            if (TypeOf(*Items[i]) != TypeOf(*other.Items[i]))
                return false;
        }
        return true;
    }

    std::vector<std::unique_ptr<Item>> Items;
};

} // namespace VpCfg
