#pragma once
// Lists of points known by their one-based Index rather than by number: the
// digital inputs and outputs of DCIO boards and control boards, and the fan
// items of a board. A list may limit the highest Index and refuses repeated
// ones; it records additions and removals in its Changed flag. Set and
// CopyFrom, which fill an emptied list, find repeated Indexes through an
// index of the ones taken, so they cost in proportion to the points.

#include "config/config_list.h"
#include "config/document_io.h"
#include "xml/item_index.h"
#include "xml/text_budget.h"
#include "xml/values.h"

#include <cstdint>
#include <cstring>
#include <memory>
#include <sstream>
#include <vector>

namespace VpCfg {

/// A list of Point. `Traits` gives `kListName` (the container element),
/// `kItemName`, `kTyped` (points are made from "xsi:type"), `kCheckRange`
/// (Index must be at least 1 and within the limit) and `Kinds()`, where the
/// kind marked as fallback is made by a copy for a point of no known type.
template <class Point, class Traits> class CPointList
{
public:
    using Points = std::vector<std::unique_ptr<Point>>;

    CPointList(bool unlimited, std::uint64_t limit) : Unlimited(unlimited), Limit(limit) {}
    CPointList(const CPointList&) = delete;
    CPointList& operator=(const CPointList&) = delete;
    virtual ~CPointList() = default;

    /// True when the Index is in range and no point of the list has it.
    virtual bool IsValid(const Point& point) const
    {
        if (!InRange(point))
            return false;
        for (const auto& item : Items) {
            if (item->Index == point.Index)
                return false;
        }
        return true;
    }

    /// Takes the point when IsValid accepts it (the pointer is then null);
    /// otherwise it stays with the caller.
    virtual bool Add(std::unique_ptr<Point>& point)
    {
        if (!point || !IsValid(*point))
            return false;
        Items.push_back(std::move(point));
        Changed = true;
        return true;
    }

    /// Destroys the first point with that Index.
    virtual bool Remove(int index)
    {
        for (auto it = Items.begin(); it != Items.end(); ++it) {
            if ((*it)->Index == index) {
                Items.erase(it);
                Changed = true;
                return true;
            }
        }
        return false;
    }

    /// Replaces the points by those of the vector that Add would accept one
    /// after another (taken out of the vector, each marking the list); refused
    /// points stay in it. True when all were taken.
    /// The points the list held are destroyed: a caller that means to pass
    /// some of them back takes them with Release first, never through Get.
    virtual bool Set(Points& points)
    {
        Items.clear();
        Taken taken;
        bool all = true;
        for (auto& point : points) {
            if (!AddUntaken(point, taken))
                all = false;
        }
        return all;
    }

    /// Hands every point over to the caller and empties the list.
    Points Release()
    {
        Points points;
        points.swap(Items);
        return points;
    }

    /// The points, still owned by the list.
    virtual void Get(std::vector<Point*>& points) const
    {
        points.clear();
        for (const auto& item : Items)
            points.push_back(item.get());
    }

    /// The first point with that Index.
    virtual bool Get(int index, Point** point) const
    {
        for (const auto& item : Items) {
            if (item->Index == index) {
                *point = item.get();
                return true;
            }
        }
        return false;
    }

    /// Reads the point children of `node` into `points` (no validity test).
    virtual int Parse(xmlNode* node, Points& points) const
    {
        points.clear();
        for (xmlNode* child = node ? node->children : nullptr; child != nullptr; child = child->next) {
            if (!vpxml::is_element(child, Traits::kItemName))
                continue;
            const ItemKind<Point>* kind = KindFromText<Traits>(child);
            if (kind == nullptr)
                continue;
            std::unique_ptr<Point> point = kind->make();
            point->Parse(child);
            points.push_back(std::move(point));
        }
        return 0;
    }

    /// Writes the points under a container element (`node` itself when it is
    /// one); nothing when the list is empty. Stops once the document's text is
    /// known to pass its budget (xml/text_budget.h).
    virtual int Write(xmlNode* node) const
    {
        if (Items.empty())
            return 0;
        xmlNode* list =
            vpxml::is_element(node, Traits::kListName) ? node : vpxml::add_child(node, Traits::kListName);
        vpxml::add_items(list, Traits::kItemName, Items,
                         [](const auto& item, xmlNode* child) { item->Write(child); });
        return 0;
    }

    /// Reads a lone list document; the points enter without the validity test.
    int Load(const char* text, int length)
    {
        return LoadDirect(text, length, [this](xmlNode* root) {
            Items.clear();
            return Parse(root, Items);
        });
    }

    int Save(std::stringstream& stream) const
    {
        return SaveToStream(stream, Traits::kListName, [this](xmlNode* root) { Write(root); });
    }

    /// Replaces every point by a copy of the other list's points that Add
    /// would accept one after another; a copy from the list itself changes
    /// nothing.
    void CopyFrom(const CPointList& other)
    {
        if (&other == this)
            return;
        if (!Items.empty())
            Changed = true;
        Items.clear();
        Taken taken;
        for (const auto& source : other.Items) {
            std::unique_ptr<Point> copy = KindOfType(source->GetType()).make();
            *copy += *source;
            AddUntaken(copy, taken); // a refused copy is destroyed here
        }
    }

    /// Merges position by position when both hold the same kinds in the same
    /// order, otherwise copies the other list.
    CPointList& operator+=(const CPointList& other)
    {
        bool same = Items.size() == other.Items.size();
        for (std::size_t i = 0; same && i < Items.size(); ++i)
            same = Items[i]->GetType() == other.Items[i]->GetType();
        if (!same) {
            CopyFrom(other);
            return *this;
        }
        for (std::size_t i = 0; i < Items.size(); ++i)
            *Items[i] += *other.Items[i];
        return *this;
    }

    unsigned size() const { return static_cast<unsigned>(Items.size()); }
    Point* operator[](const unsigned& index) const
    {
        return index < Items.size() ? Items[index].get() : nullptr;
    }

    bool Unlimited;
    std::uint64_t Limit;
    /// Set when a point is added or removed; the list's change flag.
    mutable bool Changed = false;

private:
    /// The first point of each Index that Set or CopyFrom took.
    using Taken = vpxml::ItemIndex<Point>;

    /// From 1 up to the limit, for a list that checks the range.
    bool InRange(const Point& point) const
    {
        if (!Traits::kCheckRange)
            return true;
        return point.Index >= 1 && (Unlimited || static_cast<std::uint64_t>(point.Index) <= Limit);
    }

    /// Add into a list emptied before the first call, whose points all came
    /// through `taken`: the index, not a walk, tells a repeated Index.
    bool AddUntaken(std::unique_ptr<Point>& point, Taken& taken)
    {
        if (!point || !InRange(*point) ||
            !taken.Claim(Taken::Key(static_cast<std::uint32_t>(point->Index)), point.get()))
            return false;
        Items.push_back(std::move(point));
        Changed = true;
        return true;
    }

    static const ItemKind<Point>& KindOfType(int type)
    {
        const auto& kinds = Traits::Kinds();
        for (const auto& kind : kinds) {
            if (kind.type == type)
                return kind;
        }
        const ItemKind<Point>* fallback = FallbackKind(kinds);
        return fallback != nullptr ? *fallback : kinds.front();
    }

    Points Items;
};

} // namespace VpCfg
