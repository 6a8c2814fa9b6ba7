#pragma once
// The first item of a list under each key (a number, or a number and a kind),
// found by hashing instead of a walk over the list. A list's Parse builds one
// over the items it holds and notes each item it appends, and a list that
// refuses repeated keys claims the key of each item it takes, so reading a
// list of n item elements costs in proportion to n rather than to n squared.

#include <cstddef>
#include <cstdint>
#include <unordered_map>

namespace vpxml {

template <class Item> class ItemIndex
{
public:
    /// The key of a number and a kind (0 for lists of one kind).
    static std::uint64_t Key(std::uint32_t number, int kind = 0)
    {
        return (static_cast<std::uint64_t>(number) << 32) | static_cast<std::uint32_t>(kind);
    }

    /// Indexes the items in list order; of items with the same key the first
    /// one is kept, as a walk from the front would find it.
    template <class Items, class KeyOf> void Rebuild(const Items& items, KeyOf key_of)
    {
        first_.clear();
        first_.reserve(static_cast<std::size_t>(items.size()));
        for (const auto& item : items)
            first_.emplace(key_of(*item), &*item);
    }

    /// The first item under `key`, or null.
    Item* Find(std::uint64_t key) const
    {
        const auto found = first_.find(key);
        return found != first_.end() ? found->second : nullptr;
    }

    /// Indexes `item`, appended behind every indexed one, under `key` unless
    /// an earlier item holds that key (it stays the one found). True when
    /// `item` is now the one found.
    bool Claim(std::uint64_t key, Item* item) { return first_.emplace(key, item).second; }

    /// Notes `item`, just read from an element under `key`: indexed when it
    /// was `appended` for that element, and every item indexed again when its
    /// read left it under another key.
    template <class Items, class KeyOf>
    void Note(std::uint64_t key, Item* item, bool appended, const Items& items, KeyOf key_of)
    {
        if (key_of(*item) != key)
            Rebuild(items, key_of);
        else if (appended)
            Claim(key, item);
    }

private:
    std::unordered_map<std::uint64_t, Item*> first_;
};

} // namespace vpxml
