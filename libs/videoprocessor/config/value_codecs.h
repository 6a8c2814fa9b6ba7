#pragma once
// Text formats of configuration values. Each codec reads element text into a
// member (returning false to leave the member as it was) and writes a member
// as text (returning null to write no element).

#include "config/xml_values.h"

#include <cfloat>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <type_traits>

namespace VpCfg {

/// Buffer a codec formats one value into. Large enough for any double in
/// fixed notation: up to 309 integer digits, a sign, a point and the decimals.
using ValueBuffer = char[512];
static_assert(sizeof(ValueBuffer) > 1 + DBL_MAX_10_EXP + 1 + 1 + 64, "a fixed double must fit");

/// Adds the child `name` holding the value's text as `codec` writes it;
/// nothing when the codec writes no text for the value.
template <class Codec, class T>
void AddValueChild(xmlNode* parent, const char* name, const T& value, const Codec& codec)
{
    ValueBuffer buffer;
    if (const char* text = codec.Write(value, buffer))
        vpxml::add_child(parent, name, text);
}

/// Base-10 integer cut to the member's width, written "%u".
struct UnsignedText
{
    template <class T> static bool Read(const char* text, T& value)
    {
        value = static_cast<T>(vpxml::parse_integer(text));
        return true;
    }
    template <class T> static const char* Write(const T& value, ValueBuffer& buffer)
    {
        std::snprintf(buffer, sizeof buffer, "%u", static_cast<unsigned>(value));
        return buffer;
    }
};

/// Base-10 integer cut to the member's width, written "%d".
struct SignedText
{
    template <class T> static bool Read(const char* text, T& value)
    {
        return UnsignedText::Read(text, value);
    }
    template <class T> static const char* Write(const T& value, ValueBuffer& buffer)
    {
        std::snprintf(buffer, sizeof buffer, "%d", static_cast<int>(value));
        return buffer;
    }
};

/// Decimal floating text (narrowed to the member), written with `Decimals`
/// decimals; -1 writes "%f".
template <int Decimals> struct FloatText
{
    template <class T> static bool Read(const char* text, T& value)
    {
        value = static_cast<T>(std::strtod(text, nullptr));
        return true;
    }
    template <class T> static const char* Write(const T& value, ValueBuffer& buffer)
    {
        std::snprintf(buffer, sizeof buffer, "%.*f", Decimals, static_cast<double>(value));
        return buffer;
    }
};
using Float6Text = FloatText<6>; // "%f"
using Float2Text = FloatText<2>; // "%.2f"
using Float1Text = FloatText<1>; // "%.1f"

/// Hexadecimal mask with the prefix "0x" or "#", written "0x" and `Digits`
/// upper-case digits.
template <int Digits> struct HexText
{
    template <class T> static bool Read(const char* text, T& value)
    {
        value = static_cast<T>(vpxml::ahextoi(text));
        return true;
    }
    template <class T> static const char* Write(const T& value, ValueBuffer& buffer)
    {
        std::snprintf(buffer, sizeof buffer, "0x%0*lX", Digits, static_cast<unsigned long>(value));
        return buffer;
    }
};
using Hex16Text = HexText<4>;  // "0x%04lX"
using Hex64Text = HexText<16>; // "0x%016lX"

/// Flag read true from "true" or "1" (false from any other text).
struct FlagRead
{
    static bool Read(const char* text, bool& value)
    {
        value = std::strcmp(text, "true") == 0 || std::strcmp(text, "1") == 0;
        return true;
    }
};

/// Flag written "true"/"false".
struct FlagText : FlagRead
{
    static const char* Write(bool value, ValueBuffer&) { return value ? "true" : "false"; }
};

/// Flag written "1"/"0".
struct FlagNumberText : FlagRead
{
    static const char* Write(bool value, ValueBuffer&) { return value ? "1" : "0"; }
};

/// Flag read only from exactly "true" or "false"; other text leaves it.
struct StrictFlagText
{
    static bool Read(const char* text, bool& value)
    {
        if (std::strcmp(text, "true") == 0)
            value = true;
        else if (std::strcmp(text, "false") == 0)
            value = false;
        else
            return false;
        return true;
    }
    static const char* Write(bool value, ValueBuffer&) { return value ? "true" : "false"; }
};

/// Integer used as a flag: written "true" when above 0, read from exactly
/// "true" (1) or "false" (0); other text leaves it.
struct IntFlagText
{
    template <class T> static bool Read(const char* text, T& value)
    {
        bool flag = false;
        if (!StrictFlagText::Read(text, flag))
            return false;
        value = flag ? 1 : 0;
        return true;
    }
    template <class T> static const char* Write(const T& value, ValueBuffer&)
    {
        return value > 0 ? "true" : "false";
    }
};

/// Text stored as it stands.
struct StringText
{
    static bool Read(const char* text, std::string& value)
    {
        value = text;
        return true;
    }
    static const char* Write(const std::string& value, ValueBuffer&) { return value.c_str(); }
};

/// Milliseconds held as ISO 8601 duration text.
struct DurationText
{
    template <class T> static bool Read(const char* text, T& value)
    {
        value = static_cast<T>(vpxml::duration_ms(text));
        return true;
    }
    template <class T> static const char* Write(const T& value, ValueBuffer& buffer)
    {
        if (vpxml::ms_to_duration(static_cast<unsigned long>(value), buffer, sizeof buffer) != 0)
            return nullptr;
        return buffer;
    }
};

/// Seconds after midnight held as "hh:mm:ss"; missing fields count as 0.
struct TimeOfDayText
{
    template <class T> static bool Read(const char* text, T& value)
    {
        int hours = 0, minutes = 0, seconds = 0;
        if (std::sscanf(text, "%2d:%2d:%2d", &hours, &minutes, &seconds) < 1)
            hours = minutes = seconds = 0;
        value = static_cast<T>(hours * 3600 + minutes * 60 + seconds);
        return true;
    }
    template <class T> static const char* Write(const T& value, ValueBuffer& buffer)
    {
        const int total = static_cast<int>(value);
        std::snprintf(buffer, sizeof buffer, "%02d:%02d:%02d", total / 3600, total % 3600 / 60, total % 60);
        return buffer;
    }
};

/// One word of an enumeration's text table.
struct EnumText
{
    int value;
    const char* text;
};

/// Marks "no fallback" in an enumeration's table traits.
constexpr int kNoFallback = -0x7fffffff;

/// The word of `value` in a table, or null.
template <class Table> const char* WordOf(const Table& table, int value)
{
    for (const EnumText& entry : table) {
        if (entry.value == value)
            return entry.text;
    }
    return nullptr;
}

/// Base of an enumeration's word table: by default a value outside the table
/// writes no element and an unknown word leaves the member. A table derives
/// from it and gives `kWrite` (the words), optionally `kRead` (other words
/// to read), `kWriteOther` (the value whose word is written for a value
/// outside the table) and `kReadOther` (the value stored for unknown text).
struct EnumWords
{
    static constexpr int kWriteOther = kNoFallback;
    static constexpr int kReadOther = kNoFallback;
};

namespace detail {
template <class Table, class = void> struct ReadWords
{
    static constexpr const auto& get() { return Table::kWrite; }
};
template <class Table> struct ReadWords<Table, std::void_t<decltype(Table::kRead)>>
{
    static constexpr const auto& get() { return Table::kRead; }
};
} // namespace detail

/// Enumeration read and written through a word table (see EnumWords).
template <class Table> struct EnumCodec
{
    template <class T> static bool Read(const char* text, T& value)
    {
        if (const EnumText* entry =
                vpxml::find_by_name(detail::ReadWords<Table>::get(), &EnumText::text, text)) {
            value = static_cast<T>(entry->value);
            return true;
        }
        if (Table::kReadOther == kNoFallback)
            return false;
        value = static_cast<T>(Table::kReadOther);
        return true;
    }
    template <class T> static const char* Write(const T& value, ValueBuffer&)
    {
        if (const char* text = Word(static_cast<int>(value)))
            return text;
        return Table::kWriteOther == kNoFallback ? nullptr : Word(Table::kWriteOther);
    }
    /// The word of a value, or null.
    static const char* Word(int value) { return WordOf(Table::kWrite, value); }
};

} // namespace VpCfg
