#pragma once
// Declarative element values. An element class lists its values once, in
// write order, as a table of fields; one set of functions reads, writes,
// merges and tracks changes for every table. To declare a new element:
//   1. Derive it from CElement<CFan> (a list item: CElement<CFan, CListItem>;
//      loaded through a temporary: CElement<CFan, MergedLoad<CFan>>) and give
//      it `kNodeName` and `static const FieldTable<CFan>& Fields();`.
//   2. In the .cpp, list its values in write order, in a table built once
//      and never destroyed (a thread still saving while the process exits
//      finds it whole):
//        using F = VpCfg::Fields<CFan>;
//        static const FieldTable<CFan>& fields = *new FieldTable<CFan>{
//            F::Value<&CFan::Speed, Fixed1>("Speed"),    // codec: xml/text_codecs.h
//            F::Optional<&CFan::Face, Decimal>("Face"),  // a std::optional member
//            F::Member<&CFan::Trip>("Trip")};            // an element of its own
//   3. Adjust a field with .Bits, .FirstChildOnly, .WrittenIf, .NotWritten,
//      .WhenAbsent or .ReadWith (a reader of its own); F::Custom, Inline,
//      Group, Removable and WrittenHere (a place in the write order) cover
//      the other shapes.

#include "config/base_config.h"
#include "xml/text_codecs.h"
#include "xml/values.h"

#include <cassert>
#include <cstdint>
#include <cstring>
#include <optional>
#include <vector>

namespace VpCfg {

using namespace vpxml::codecs;

/// How an optional value behaves on reading. What a child without text
/// reads is the codec's to say (see EmptyReads); these rules add to it.
enum OptionalRule : unsigned
{
    kOptionalPlain = 0,
    kAbsentReadsEmpty = 1, // no child of that name: read as a child without text
    kEmptyRemoves = 2,     // a child without text: absent
};

/// One value of an element: how it is read, written, merged and checked.
template <class C> struct Field
{
    const char* name = nullptr;
    bool first_child_only = false;          // the first child of that name counts, later ones not
    std::uint32_t parse_bits = kAllChanged; // bits set when reading changes the value
    std::uint32_t merge_bits = kAllChanged; // bits set when merging changes the value
    bool (*read)(C&, xmlNode*) = nullptr;   // true when the stored value changed
    bool (*absent)(C&) = nullptr;           // runs when no child of that name was read
    void (*write)(const C&, xmlNode*, const char*) = nullptr;
    bool (*write_if)(const C&) = nullptr;   // written only when this holds
    bool (*merge)(C&, const C&) = nullptr;  // true when the stored value changed
    bool (*is_changed)(const C&) = nullptr; // member elements: their own changes
    void (*clear)(C&) = nullptr;            // member elements: clear their changes

    /// Read and merged but never written.
    Field NotWritten() const
    {
        Field f = *this;
        f.write = nullptr;
        return f;
    }
    Field Bits(std::uint32_t bits) const
    {
        Field f = *this;
        f.parse_bits = f.merge_bits = bits;
        return f;
    }
    Field ParseBits(std::uint32_t bits) const
    {
        Field f = *this;
        f.parse_bits = bits;
        return f;
    }
    Field FirstChildOnly() const
    {
        Field f = *this;
        f.first_child_only = true;
        return f;
    }
    /// Runs when the element has no child of that name.
    Field WhenAbsent(bool (*absent_action)(C&)) const
    {
        Field f = *this;
        f.absent = absent_action;
        return f;
    }
    Field WrittenIf(bool (*condition)(const C&)) const
    {
        Field f = *this;
        f.write_if = condition;
        return f;
    }
    /// Read by `reader` instead (true when the stored value changed).
    Field ReadWith(bool (*reader)(C&, xmlNode*)) const
    {
        Field f = *this;
        f.read = reader;
        return f;
    }
};

template <class C> using FieldTable = std::vector<Field<C>>;

namespace detail {

template <class T> bool StoreIfDifferent(T& stored, const T& value)
{
    if (stored == value) // a NaN never equals, so it always counts as changed
        return false;
    stored = value;
    return true;
}

template <class T> bool StoreIfDifferent(std::optional<T>& stored, const T& value)
{
    if (stored && *stored == value)
        return false;
    stored = value;
    return true;
}

template <class T> bool StoreIfDifferent(std::optional<T>& stored, const std::optional<T>& value)
{
    if (!value) {
        const bool had = stored.has_value();
        stored.reset();
        return had;
    }
    return StoreIfDifferent(stored, *value);
}

template <class C, auto M, class Codec> bool ReadValue(C& self, xmlNode* child)
{
    auto value = self.*M;
    if (!read_text(Codec(), vpxml::element_text(child), value))
        return false;
    return StoreIfDifferent(self.*M, value);
}

template <class C, auto M, class Codec> void WriteValue(const C& self, xmlNode* parent, const char* name)
{
    AddValueChild(parent, name, self.*M, Codec());
}

template <class C, auto M> bool MergeValue(C& self, const C& other)
{
    return StoreIfDifferent(self.*M, other.*M);
}

template <class C, auto M, class Codec, unsigned Rule> bool ReadOptional(C& self, xmlNode* child)
{
    auto& stored = self.*M;
    using T = typename std::decay_t<decltype(stored)>::value_type;
    const char* text = vpxml::element_text(child);
    if (text == nullptr && (Rule & kEmptyRemoves))
        return StoreIfDifferent(stored, std::optional<T>());
    T value = stored ? *stored : T{};
    if (!read_text(Codec(), text, value))
        return false;
    return StoreIfDifferent(stored, value);
}

template <class C, auto M, class Codec> bool AbsentReadsEmpty(C& self)
{
    static_assert(reads_empty<Codec, typename std::decay_t<decltype(self.*M)>::value_type>::value,
                  "a value read as empty when absent needs a codec that reads empty text");
    return ReadOptional<C, M, Codec, kOptionalPlain>(self, nullptr);
}

template <class C, auto M> bool RemoveOptional(C& self)
{
    auto& stored = self.*M;
    using T = typename std::decay_t<decltype(stored)>::value_type;
    return StoreIfDifferent(stored, std::optional<T>());
}

template <class C, auto M, class Codec> bool ReadRemovable(C& self, xmlNode* child)
{
    auto& stored = self.*M;
    using T = typename std::decay_t<decltype(stored)>::value_type;
    const char* text = vpxml::element_text(child);
    if (text == nullptr || vpxml::parse_integer(text) < 0)
        return StoreIfDifferent(stored, std::optional<T>());
    T value{};
    Codec::Read(text, value);
    return StoreIfDifferent(stored, value);
}

template <class C, auto M, class Codec> void WriteOptional(const C& self, xmlNode* parent, const char* name)
{
    if (const auto& stored = self.*M)
        AddValueChild(parent, name, *stored, Codec());
}

template <class C, auto M> void WriteInline(const C& self, xmlNode* holder, const char*)
{
    (self.*M).Write(holder);
}

template <class C, auto WriteHere> void WriteAtPosition(const C& self, xmlNode* parent, const char*)
{
    (self.*WriteHere)(parent);
}

template <class C, const FieldTable<C>& (*Table)()> bool ReadGroup(C& self, xmlNode* child);
template <class C, const FieldTable<C>& (*Table)()>
void WriteGroup(const C& self, xmlNode* parent, const char* name);
template <class C, const FieldTable<C>& (*Table)()> bool MergeGroup(C& self, const C& other);

template <class C, auto M> bool ReadMember(C& self, xmlNode* child)
{
    (self.*M).Parse(child);
    return false;
}

template <class C, auto M> void WriteMember(const C& self, xmlNode* parent, const char* name)
{
    (self.*M).Write(vpxml::add_child(parent, name));
}

template <class C, auto M> bool MergeMember(C& self, const C& other)
{
    (self.*M) += (other.*M);
    return false;
}

template <class C, auto M> bool MemberChanged(const C& self)
{
    return (self.*M).IsChanged();
}

template <class C, auto M> void ClearMember(C& self)
{
    (self.*M).ClearChangeFlag();
}

} // namespace detail

/// Builders of the fields of class C.
template <class C> struct Fields
{
    /// A value read from the child's text by `Codec` when the child has text;
    /// a missing or empty child leaves it.
    template <auto M, class Codec> static Field<C> Value(const char* name)
    {
        Field<C> f;
        f.name = name;
        f.read = &detail::ReadValue<C, M, Codec>;
        f.write = &detail::WriteValue<C, M, Codec>;
        f.merge = &detail::MergeValue<C, M>;
        return f;
    }

    /// A std::optional value, written only when present; merging follows the
    /// other element (present with its value, or absent). `Rule` adds what an
    /// absent child or a child without text does (see OptionalRule).
    template <auto M, class Codec, unsigned Rule = kOptionalPlain> static Field<C> Optional(const char* name)
    {
        Field<C> f;
        f.name = name;
        f.read = &detail::ReadOptional<C, M, Codec, Rule>;
        if constexpr ((Rule & kAbsentReadsEmpty) != 0)
            f.absent = &detail::AbsentReadsEmpty<C, M, Codec>;
        f.write = &detail::WriteOptional<C, M, Codec>;
        f.merge = &detail::MergeValue<C, M>;
        return f;
    }

    /// An optional number: a child with a non-negative number makes it
    /// present; a negative number, a child without text or no child at all
    /// makes it absent.
    template <auto M, class Codec> static Field<C> Removable(const char* name)
    {
        Field<C> f = Optional<M, Codec>(name);
        f.read = &detail::ReadRemovable<C, M, Codec>;
        f.absent = &detail::RemoveOptional<C, M>;
        return f;
    }

    /// A value with its own reading, writing and merging.
    static Field<C> Custom(const char* name, bool (*read)(C&, xmlNode*),
                           void (*write)(const C&, xmlNode*, const char*), bool (*merge)(C&, const C&))
    {
        Field<C> f;
        f.name = name;
        f.read = read;
        f.write = write;
        f.merge = merge;
        return f;
    }

    /// A member element with its own Parse, Write, merge and change mask.
    template <auto M> static Field<C> Member(const char* name)
    {
        Field<C> f;
        f.name = name;
        f.parse_bits = f.merge_bits = 0;
        f.read = &detail::ReadMember<C, M>;
        f.write = &detail::WriteMember<C, M>;
        f.merge = &detail::MergeMember<C, M>;
        f.is_changed = &detail::MemberChanged<C, M>;
        f.clear = &detail::ClearMember<C, M>;
        return f;
    }

    /// A member element (usually a list) whose items are children of the
    /// holder's own element: written into the holder, merged and tracked like
    /// a member. The holder's Parse hands its own element to the member.
    template <auto M> static Field<C> Inline()
    {
        Field<C> f = Member<M>("");
        f.name = nullptr;
        f.read = nullptr;
        f.write = &detail::WriteInline<C, M>;
        return f;
    }

    /// A child element that groups values of the holder itself (`Table`):
    /// read from every such child, always written, merged value by value.
    template <const FieldTable<C>& (*Table)()> static Field<C> Group(const char* name)
    {
        Field<C> f;
        f.name = name;
        f.read = &detail::ReadGroup<C, Table>;
        f.write = &detail::WriteGroup<C, Table>;
        f.merge = &detail::MergeGroup<C, Table>;
        return f;
    }

    /// The place in the write order where the member function `Write`
    /// (`void (C::*)(xmlNode*) const`) adds children of its own; nothing is
    /// read or merged there.
    template <auto Write> static Field<C> WrittenHere()
    {
        Field<C> f;
        f.name = nullptr;
        f.write = &detail::WriteAtPosition<C, Write>;
        return f;
    }
};

/// Reads the children of `node` by exact name, in document order (a repeated
/// child is read again, so the last wins unless the field takes the first).
/// Returns the change bits of the values that changed.
template <class C> std::uint32_t ParseFields(C& self, xmlNode* node, const FieldTable<C>& fields)
{
    assert(fields.size() <= 64);
    std::uint64_t seen = 0;
    std::uint32_t changed = 0;
    for (xmlNode* child = node ? node->children : nullptr; child != nullptr; child = child->next) {
        if (child->type != XML_ELEMENT_NODE)
            continue;
        const char* name = reinterpret_cast<const char*>(child->name);
        for (std::size_t i = 0; i < fields.size(); ++i) {
            const Field<C>& field = fields[i];
            if (field.read == nullptr || std::strcmp(field.name, name) != 0)
                continue;
            const std::uint64_t bit = std::uint64_t{1} << i;
            if (!(field.first_child_only && (seen & bit)) && field.read(self, child))
                changed |= field.parse_bits;
            seen |= bit;
            break;
        }
    }
    for (std::size_t i = 0; i < fields.size(); ++i) {
        const Field<C>& field = fields[i];
        if (field.absent != nullptr && !(seen & (std::uint64_t{1} << i)) && field.absent(self))
            changed |= field.parse_bits;
    }
    return changed;
}

/// Writes the fields in table order as children of `node`.
template <class C> void WriteFields(const C& self, xmlNode* node, const FieldTable<C>& fields)
{
    for (const Field<C>& field : fields) {
        if (field.write != nullptr && (field.write_if == nullptr || field.write_if(self)))
            field.write(self, node, field.name);
    }
}

/// Merges the other element's values. Returns the change bits.
template <class C> std::uint32_t MergeFields(C& self, const C& other, const FieldTable<C>& fields)
{
    std::uint32_t changed = 0;
    for (const Field<C>& field : fields) {
        if (field.merge != nullptr && field.merge(self, other))
            changed |= field.merge_bits;
    }
    return changed;
}

/// True when any member element reports a change (every member is asked).
template <class C> bool FieldsChanged(const C& self, const FieldTable<C>& fields)
{
    bool changed = false;
    for (const Field<C>& field : fields) {
        if (field.is_changed != nullptr && field.is_changed(self))
            changed = true;
    }
    return changed;
}

template <class C> void ClearFields(C& self, const FieldTable<C>& fields)
{
    for (const Field<C>& field : fields) {
        if (field.clear != nullptr)
            field.clear(self);
    }
}

namespace detail {

template <class C, const FieldTable<C>& (*Table)()> bool ReadGroup(C& self, xmlNode* child)
{
    return ParseFields(self, child, Table()) != 0;
}

template <class C, const FieldTable<C>& (*Table)()>
void WriteGroup(const C& self, xmlNode* parent, const char* name)
{
    WriteFields(self, vpxml::add_child(parent, name), Table());
}

template <class C, const FieldTable<C>& (*Table)()> bool MergeGroup(C& self, const C& other)
{
    return MergeFields(self, other, Table()) != 0;
}

} // namespace detail

/// True when the string member M is not empty (for `WrittenIf`).
template <class C, auto M> bool NotEmpty(const C& self)
{
    return !(self.*M).empty();
}

/// An element class made of the base part and its own field table
/// (`Self::Fields()`, `Self::kNodeName`). Parse, Write, merge and the change
/// checks run the base part first, then the table.
template <class Self, class Base = CBaseConfig> class CElement : public Base
{
public:
    using Base::Base;

    int Parse(xmlNode* node) override
    {
        Base::Parse(node);
        this->ChangeFlags |= ParseFields(self(), node, Self::Fields());
        return 0;
    }
    int Write(xmlNode* node) const override
    {
        Base::Write(node);
        WriteFields(self(), node, Self::Fields());
        return 0;
    }
    bool IsChanged() const override
    {
        const bool base = Base::IsChanged();
        return FieldsChanged(self(), Self::Fields()) || base;
    }
    void ClearChangeFlag() override
    {
        Base::ClearChangeFlag();
        ClearFields(self(), Self::Fields());
    }
    const char* GetNodeName() const override { return Self::kNodeName; }

    Self& operator+=(const Self& other)
    {
        Base::operator+=(other);
        this->ChangeFlags |= MergeFields(self(), other, Self::Fields());
        return self();
    }

private:
    Self& self() { return static_cast<Self&>(*this); }
    const Self& self() const { return static_cast<const Self&>(*this); }
};

/// `Load` from a file and from memory through a temporary element with its
/// defaults, merged into this one on success (see LoadAndMerge). Stands
/// between an element class and its base: CElement<Self, MergedLoad<Self>>.
template <class Self, class Base = CBaseConfig> class MergedLoad : public Base
{
public:
    using Base::Base;

    int Load(const char* path) { return LoadAndMerge(static_cast<Self&>(*this), path); }
    int Load(const char* text, unsigned length)
    {
        return LoadAndMerge(static_cast<Self&>(*this), text, length);
    }
};

} // namespace VpCfg
