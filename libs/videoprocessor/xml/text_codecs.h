#pragma once
// Text codecs of both documents, each named by the text it reads and writes:
//
//   codec              writes                          reads
//   Verbatim           the text as it stands           the text as it stands
//   Decimal            "%u" of the low 32 bits         leading base-10 number (strtoll), cut to the member
//   SignedDecimal      "%d" of the low 32 bits         as Decimal
//   Decimal64          "%lu"                           unsigned text whole (strtoull), signed as Decimal
//   DecimalLow16       "%u"                            the low 16 bits of the leading number
//   UnsignedDecimal    "%u"                            leading number modulo 2^64 (strtoul), cut
//   Fixed<N>           N decimals ("%.Nf")             decimal floating text (strtod), narrowed
//   Fixed3OrZero       "%.3f", "0.000" for inf and nan as Fixed<3>
//   Hex<N>             "0x" and N upper-case digits    hexadecimal after "0x" or "#", else 0
//   LowerHex8          "0x" and 8 lower-case digits    as Hex<N>
//   Hex26              "0x26" and lower-case digits    as Hex<N>, without the "26" after "0x"
//   TrueFalse          "true"/"false"                  true from "true" or "1", else false
//   OneZero            "1"/"0"                         as TrueFalse
//   StrictTrueFalse    "true" when above 0, "false"    exactly "true" (1) or "false" (0), else kept
//   ExactTrue          "true"/"false"                  true exactly from "true", else false
//   TruePrefix         "true"/"false"                  true from text that begins "true" or "1"
//   IsoDuration        ISO 8601 of milliseconds        ISO 8601 duration text in milliseconds
//   ClockTime          "hh:mm:ss" after midnight       "hh:mm:ss" (missing fields count 0)
//   EnumCodec<Table>   the value's word                a word of the table (see EnumWords)
//   TwoWords           one of two words                either word
//   WriteOnly<Codec>   as Codec                        nothing
//
// A codec has
//   static bool Read(const char* text, T& value);            // text not null;
//                                                            // false: value kept
//   static const char* Write(const T& value, ValueBuffer&);  // null: no element
// An element without text keeps the member. A codec for which it means a
// value has `static void ReadEmpty(T& value)`; `EmptyReads<Codec, V>` gives
// any codec that meaning with the constant V. `read_text` reads by these
// rules in both documents.

#include "xml/values.h"

#include <array>
#include <cctype>
#include <cfloat>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iterator>
#include <string>
#include <type_traits>

namespace vpxml::codecs {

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
        add_child(parent, name, text);
}

struct Decimal
{
    template <class T> static bool Read(const char* text, T& value)
    {
        value = static_cast<T>(parse_integer(text));
        return true;
    }
    template <class T> static const char* Write(const T& value, ValueBuffer& buffer)
    {
        std::snprintf(buffer, sizeof buffer, "%u", static_cast<unsigned>(value));
        return buffer;
    }
};

struct SignedDecimal
{
    template <class T> static bool Read(const char* text, T& value) { return Decimal::Read(text, value); }
    template <class T> static const char* Write(const T& value, ValueBuffer& buffer)
    {
        std::snprintf(buffer, sizeof buffer, "%d", static_cast<int>(value));
        return buffer;
    }
};

struct Decimal64
{
    // The writer covers the whole unsigned range, so an unsigned member reads
    // unsigned text back whole; signed text reads as Decimal does.
    template <class T> static bool Read(const char* text, T& value)
    {
        const char* digits = text;
        while (std::isspace(static_cast<unsigned char>(*digits)))
            ++digits;
        if (std::is_unsigned<T>::value && *digits != '-') {
            value = static_cast<T>(std::strtoull(digits, nullptr, 10));
            return true;
        }
        return Decimal::Read(text, value);
    }
    static const char* Write(const std::uint64_t& value, ValueBuffer& buffer)
    {
        std::snprintf(buffer, sizeof buffer, "%lu", static_cast<unsigned long>(value));
        return buffer;
    }
};

struct DecimalLow16
{
    static bool Read(const char* text, std::uint32_t& value)
    {
        value = static_cast<std::uint16_t>(parse_integer(text));
        return true;
    }
    static const char* Write(const std::uint32_t& value, ValueBuffer& buffer)
    {
        return Decimal::Write(value, buffer);
    }
};

struct UnsignedDecimal
{
    static bool Read(const char* text, std::uint32_t& value)
    {
        value = static_cast<std::uint32_t>(std::strtoul(text, nullptr, 10));
        return true;
    }
    static const char* Write(const std::uint32_t& value, ValueBuffer& buffer)
    {
        return Decimal::Write(value, buffer);
    }
};

template <int Decimals> struct Fixed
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
using Fixed1 = Fixed<1>;
using Fixed2 = Fixed<2>;
using Fixed3 = Fixed<3>;
using Fixed6 = Fixed<6>; // "%f"

/// Fixed<3>, except that exactly "inf" or "nan" is written "0.000".
struct Fixed3OrZero : Fixed3
{
    static const char* Write(const float& value, ValueBuffer& buffer);
};

/// Reading of every hexadecimal codec.
struct HexRead
{
    template <class T> static bool Read(const char* text, T& value)
    {
        value = static_cast<T>(ahextoi(text));
        return true;
    }
};

template <int Digits> struct Hex : HexRead
{
    template <class T> static const char* Write(const T& value, ValueBuffer& buffer)
    {
        std::snprintf(buffer, sizeof buffer, "0x%0*lX", Digits, static_cast<unsigned long>(value));
        return buffer;
    }
};

struct LowerHex8 : HexRead
{
    static const char* Write(const std::uint32_t& value, ValueBuffer& buffer)
    {
        std::snprintf(buffer, sizeof buffer, "0x%08x", value);
        return buffer;
    }
};

/// Written behind a fixed "0x26". Reading takes off the "26" after "0x" when
/// a hexadecimal digit follows it, so a copy through text keeps the value;
/// other text reads as any hexadecimal text.
struct Hex26
{
    static bool Read(const char* text, std::uint32_t& value);
    static const char* Write(const std::uint32_t& value, ValueBuffer& buffer)
    {
        std::snprintf(buffer, sizeof buffer, "0x26%x", value);
        return buffer;
    }
};

struct TrueFalse
{
    static bool Read(const char* text, bool& value)
    {
        value = std::strcmp(text, "true") == 0 || std::strcmp(text, "1") == 0;
        return true;
    }
    static const char* Write(bool value, ValueBuffer&) { return value ? "true" : "false"; }
};

struct OneZero
{
    static bool Read(const char* text, bool& value) { return TrueFalse::Read(text, value); }
    static const char* Write(bool value, ValueBuffer&) { return value ? "1" : "0"; }
};

/// For a flag, or an integer used as one.
struct StrictTrueFalse
{
    template <class T> static bool Read(const char* text, T& value)
    {
        if (std::strcmp(text, "true") == 0)
            value = static_cast<T>(1);
        else if (std::strcmp(text, "false") == 0)
            value = static_cast<T>(0);
        else
            return false;
        return true;
    }
    template <class T> static const char* Write(const T& value, ValueBuffer&)
    {
        return value > 0 ? "true" : "false";
    }
};

struct ExactTrue
{
    static bool Read(const char* text, bool& value)
    {
        value = std::strcmp(text, "true") == 0;
        return true;
    }
    static const char* Write(bool value, ValueBuffer&) { return value ? "true" : "false"; }
};

struct TruePrefix
{
    static bool Read(const char* text, bool& value)
    {
        value = std::strncmp(text, "true", 4) == 0 || text[0] == '1';
        return true;
    }
    static const char* Write(bool value, ValueBuffer&) { return value ? "true" : "false"; }
};

struct Verbatim
{
    static bool Read(const char* text, std::string& value)
    {
        value = text;
        return true;
    }
    static const char* Write(const std::string& value, ValueBuffer&) { return value.c_str(); }
};

/// Milliseconds; text that would be negative reads as 0 (see duration_ms).
struct IsoDuration
{
    template <class T> static bool Read(const char* text, T& value)
    {
        value = static_cast<T>(duration_ms(text));
        return true;
    }
    template <class T> static const char* Write(const T& value, ValueBuffer& buffer)
    {
        if (ms_to_duration(static_cast<unsigned long>(value), buffer, sizeof buffer) != 0)
            return nullptr;
        return buffer;
    }
};

/// Seconds after midnight.
struct ClockTime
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

/// One word of an enumeration's word table, typed on the enumeration (plain
/// int for a member that has none).
template <class E> struct EnumWord
{
    E value;
    const char* text;
};

/// Marks "no fallback" in an enumeration's table traits.
constexpr int kNoFallback = -0x7fffffff;

/// The word of `value` in a table, or null.
template <class Table> const char* WordOf(const Table& table, int value)
{
    for (const auto& entry : table) {
        if (static_cast<int>(entry.value) == value)
            return entry.text;
    }
    return nullptr;
}

/// The first `N` words of a table, for a document that knows fewer values.
template <std::size_t N, class E, std::size_t M>
constexpr std::array<EnumWord<E>, N> FirstWords(const EnumWord<E> (&words)[M])
{
    static_assert(N <= M, "a table cannot give more words than it has");
    std::array<EnumWord<E>, N> first{};
    for (std::size_t i = 0; i < N; ++i)
        first[i] = words[i];
    return first;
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

/// A table of `Words` that are all written and read; `WriteOther` is written
/// for a value outside the table (kNoFallback: no element) and `ReadOther`
/// stored for unknown text (kNoFallback: kept).
template <const auto& Words, int WriteOther = kNoFallback, int ReadOther = kNoFallback> struct WordTable
{
    static constexpr const auto& kWrite = Words;
    static constexpr const auto& kRead = Words;
    static constexpr int kWriteOther = WriteOther;
    static constexpr int kReadOther = ReadOther;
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

template <class Table> struct EnumCodec
{
    template <class T> static bool Read(const char* text, T& value)
    {
        const auto& words = detail::ReadWords<Table>::get();
        using Word = std::decay_t<decltype(*std::begin(words))>;
        if (const Word* entry = find_by_name(words, &Word::text, text)) {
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

/// A state code with two words: `marked_code` writes `marked_name`, any other
/// code `other_name`. Reading maps each word to its code; other text keeps the
/// code, or sets `other_code` when `any_text_is_other`.
struct TwoWords
{
    const char* marked_name;
    int marked_code;
    const char* other_name;
    int other_code;
    bool any_text_is_other = false;

    bool Read(const char* text, int& code) const;
    const char* Write(const int& code, ValueBuffer&) const
    {
        return code == marked_code ? marked_name : other_name;
    }
};

template <class Codec> struct WriteOnly
{
    template <class T> static bool Read(const char*, T&) { return false; }
    template <class T> static const char* Write(const T& value, ValueBuffer& buffer)
    {
        return Codec::Write(value, buffer);
    }
};

/// `Codec` for which an element without text reads `Value`.
template <class Codec, auto Value> struct EmptyReads : Codec
{
    template <class T> static void ReadEmpty(T& value) { value = static_cast<T>(Value); }
};

/// An enumeration for which text that names no value, or no text at all,
/// stores `Table::kReadOther`.
template <class Table> using EnumOrUnknown = EmptyReads<EnumCodec<Table>, Table::kReadOther>;

template <class Codec, class T, class = void> struct reads_empty : std::false_type
{
};
template <class Codec, class T>
struct reads_empty<Codec, T, std::void_t<decltype(Codec::ReadEmpty(std::declval<T&>()))>> : std::true_type
{
};

/// Reads element text (null for an element without text) into `value` with
/// `codec`. Returns whether the value was set.
template <class Codec, class T> bool read_text(const Codec& codec, const char* text, T& value)
{
    if (text != nullptr)
        return codec.Read(text, value);
    if constexpr (reads_empty<Codec, T>::value) {
        Codec::ReadEmpty(value);
        return true;
    }
    return false;
}

} // namespace vpxml::codecs
