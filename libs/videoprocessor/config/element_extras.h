#pragma once
// Further shapes of element values built on the field tables: values written
// only when not empty, member lists that live directly in their holder's
// element, optional numbers that a negative or missing text removes, and the
// load of one element through a temporary element with its defaults.

#include "config/element_fields.h"

#include <optional>
#include <string>

namespace VpCfg {

/// True when the string member M is not empty (for `WrittenIf`).
template <class C, auto M> bool NotEmpty(const C& self)
{
    return !(self.*M).empty();
}

namespace detail {

template <class C, auto M> void WriteInline(const C& self, xmlNode* holder, const char*)
{
    (self.*M).Write(holder);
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

template <class C, auto M> bool RemoveOptional(C& self)
{
    auto& stored = self.*M;
    using T = typename std::decay_t<decltype(stored)>::value_type;
    return StoreIfDifferent(stored, std::optional<T>());
}

} // namespace detail

/// Builders added to those of `Fields<C>`.
template <class C> struct MoreFields
{
    /// A member element (usually a list) whose items are children of the
    /// holder's own element: written into the holder, merged and tracked like
    /// a member. The holder's Parse hands its own element to the member.
    template <auto M> static Field<C> Inline()
    {
        Field<C> f = Fields<C>::template Member<M>("");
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
        f.read = [](C& self, xmlNode* child) { return ParseFields(self, child, Table()) != 0; };
        f.write = [](const C& self, xmlNode* parent, const char* element) {
            WriteFields(self, vpxml::add_child(parent, element), Table());
        };
        f.merge = [](C& self, const C& other) { return MergeFields(self, other, Table()) != 0; };
        return f;
    }

    /// An optional number: a child with a non-negative number makes it
    /// present; a negative number, a child without text or no child at all
    /// makes it absent.
    template <auto M, class Codec> static Field<C> Removable(const char* name)
    {
        Field<C> f = Fields<C>::template Optional<M, Codec>(name);
        f.read = &detail::ReadRemovable<C, M, Codec>;
        f.absent = &detail::RemoveOptional<C, M>;
        return f;
    }
};

/// `Load` from a file and from memory through a temporary element, for a
/// class that declares it with this macro in its public part.
#define VPCFG_MERGED_LOAD(Class)                                                                             \
    int Load(const char* path)                                                                               \
    {                                                                                                        \
        return LoadAndMerge(*this, path);                                                                    \
    }                                                                                                        \
    int Load(const char* text, unsigned length)                                                              \
    {                                                                                                        \
        return LoadAndMerge(*this, text, length);                                                            \
    }

} // namespace VpCfg
