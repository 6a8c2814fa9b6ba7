#pragma once
// Element classes declare their members once, in the order in which they are
// written, through a template `Members(V& v)`:
//
//   v.number(number);                           attribute "number"
//   v.value("Level", Level, Fixed1());           child element with a text value
//   v.optional("Face", Face, Decimal());  child element only when present
//   v.element("Stats", Stats);                  child element filled by the member
//   v.embedded("Inputs", *InputList);           member that adds its own child
//   v.content(Value);                           the element's own text
//   v.sequence("InputVoltages", "Voltage", InputVoltages, Fixed2());
//   v.fixed("DiagnosticsServiceVersion", "1.0");  constant, written only
//
// The text codecs (xml/text_codecs.h) give each value's text form.
//
// MemberWriter writes them in that order; parsing runs NodeReader once over the
// element (attribute, optional values, own text) and ChildReader once per child
// element, which reads the member of that name.
#include "xml/text_codecs.h"
#include "xml/values.h"

#include <libxml/tree.h>

#include <optional>
#include <string>
#include <type_traits>
#include <vector>

namespace VpSts {

using namespace vpxml::codecs;

class MemberWriter
{
public:
    explicit MemberWriter(xmlNodePtr node) : node_(node) {}

    void number(const uint32_t& value);
    void content(const std::string& value);
    void fixed(const char* name, const char* text) { vpxml::add_child(node_, name, text); }

    template <class T, class Codec> void value(const char* name, const T& member, const Codec& codec)
    {
        AddValueChild(node_, name, member, codec);
    }
    template <class T, class Codec>
    void optional(const char* name, const std::optional<T>& member, const Codec& codec)
    {
        if (member)
            value(name, *member, codec);
    }
    template <class E> void element(const char* name, E& member)
    {
        member.Write(vpxml::add_child(node_, name));
    }
    template <class E> void embedded(const char*, E& member) { member.Write(node_); }
    template <class T, class Codec>
    void sequence(const char* name, const char* item, const std::vector<T>& values, const Codec& codec)
    {
        if (values.empty())
            return;
        xmlNodePtr list = vpxml::add_child(node_, name);
        for (const T& v : values) {
            ValueBuffer buffer;
            vpxml::add_child(list, item, codec.Write(v, buffer));
        }
    }

private:
    xmlNodePtr node_;
};

// Reads what belongs to the element as a whole.
class NodeReader
{
public:
    explicit NodeReader(xmlNodePtr node) : node_(node) {}

    void number(uint32_t& value);
    void content(std::string& value);
    void fixed(const char*, const char*) {}
    template <class T, class Codec> void value(const char*, T&, const Codec&) {}
    template <class E> void element(const char*, E&) {}
    template <class E> void embedded(const char*, E&) {}
    template <class T, class Codec> void sequence(const char*, const char*, std::vector<T>&, const Codec&) {}

    // Present when the first child of that name has text; otherwise removed.
    template <class T, class Codec>
    void optional(const char* name, std::optional<T>& member, const Codec& codec)
    {
        const char* text = vpxml::child_text(node_, name);
        if (text == nullptr) {
            member.reset();
            return;
        }
        T v = member.value_or(T{});
        if (codec.Read(text, v))
            member = v;
    }

private:
    xmlNodePtr node_;
};

// Reads one child element into the member of the same name.
class ChildReader
{
public:
    explicit ChildReader(xmlNodePtr child) : child_(child) {}

    void number(uint32_t&) {}
    void content(std::string&) {}
    void fixed(const char*, const char*) {}
    template <class T, class Codec> void optional(const char*, std::optional<T>&, const Codec&) {}

    template <class T, class Codec> void value(const char* name, T& member, const Codec& codec)
    {
        if (take(name))
            read_text(codec, vpxml::element_text(child_), member);
    }
    template <class E> void element(const char* name, E& member)
    {
        if (take(name))
            member.Parse(child_);
    }
    template <class E> void embedded(const char* name, E& member) { element(name, member); }
    template <class T, class Codec>
    void sequence(const char* name, const char* item, std::vector<T>& values, const Codec& codec)
    {
        if (!take(name))
            return;
        values.clear();
        for (xmlNodePtr c = child_->children; c != nullptr; c = c->next) {
            if (vpxml::is_element(c, item)) {
                T v{};
                read_text(codec, vpxml::element_text(c), v);
                values.push_back(v);
            }
        }
    }

private:
    bool take(const char* name)
    {
        if (taken_ || std::strcmp(reinterpret_cast<const char*>(child_->name), name) != 0)
            return false;
        taken_ = true;
        return true;
    }

    xmlNodePtr child_;
    bool taken_ = false;
};

template <class Element> void write_members(Element& element, xmlNodePtr node)
{
    MemberWriter writer(node);
    element.Members(writer);
}

template <class Element> void parse_members(Element& element, xmlNodePtr node)
{
    NodeReader reader(node);
    element.Members(reader);
    for (xmlNodePtr child = node->children; child != nullptr; child = child->next) {
        if (child->type != XML_ELEMENT_NODE)
            continue;
        ChildReader child_reader(child);
        element.Members(child_reader);
    }
}

template <class T, class = void> struct has_type_name : std::false_type
{
};
template <class T> struct has_type_name<T, std::void_t<decltype(T::kTypeName)>> : std::true_type
{
};
template <class T, class = void> struct has_type_name_writer : std::false_type
{
};
template <class T>
struct has_type_name_writer<T, std::void_t<decltype(std::declval<const T&>().WriteTypeName(xmlNodePtr()))>>
    : std::true_type
{
};

// Gives `Derived` the Parse and Write of its declared members. The attribute
// "xsi:type" follows the members: written by `WriteTypeName` when the class
// has one, else from `kTypeName` when it has one.
template <class Derived, class Base> class Declared : public Base
{
public:
    using Base::Base;

    int Parse(xmlNodePtr node) override
    {
        parse_members(static_cast<Derived&>(*this), node);
        return 0;
    }
    int Write(xmlNodePtr node) override
    {
        write_members(static_cast<Derived&>(*this), node);
        if constexpr (has_type_name_writer<Derived>::value)
            static_cast<const Derived&>(*this).WriteTypeName(node);
        else if constexpr (has_type_name<Derived>::value)
            vpxml::set_attribute(node, "xsi:type", Derived::kTypeName);
        return 0;
    }
};

// A concrete member of a polymorphic family: declared members plus GetType.
template <class Derived, class Base, auto kType> class Kind : public Declared<Derived, Base>
{
public:
    using Declared<Derived, Base>::Declared;

    decltype(kType) GetType() const override { return kType; }
};

} // namespace VpSts
