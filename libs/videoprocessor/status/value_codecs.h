#pragma once
// Text forms of the status document's values. The codecs have the shape of the
// configuration document's (config/value_codecs.h), whose common formats they
// reuse:
//   static bool Read(const char* text, T& value);            // text not null;
//                                                            // false: value kept
//   static const char* Write(const T& value, ValueBuffer&);  // null: no element
// A codec that also decides what an element without text means has
//   static void ReadMissing(T& value);
#include "config/value_codecs.h"
#include "config/xml_values.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <type_traits>

namespace VpSts {

using VpCfg::EnumCodec;
using VpCfg::EnumText;
using VpCfg::kNoFallback;
using VpCfg::ValueBuffer;

using Text = VpCfg::StringText;
using U32 = VpCfg::UnsignedText;           // "%u"
using U16 = VpCfg::UnsignedText;           // "%u", narrowed to 16 bits on reading
using I32AsUnsigned = VpCfg::UnsignedText; // a signed member written "%u"
using I32 = VpCfg::SignedText;             // "%d"
using U8 = VpCfg::SignedText;              // "%d", narrowed to 8 bits on reading
using Real1 = VpCfg::FloatText<1>;         // "%.1f"
using Real2 = VpCfg::FloatText<2>;         // "%.2f"
using Real3 = VpCfg::FloatText<3>;         // "%.3f"
using Real6 = VpCfg::Float6Text;           // "%f"
using TrueOrOne = VpCfg::FlagText;         // "true"/"false"; true from "true" or "1"

/// "0x..." (lower-case x) or "#..." read as hexadecimal; other text gives 0.
uint64_t read_hex(const char* text);
/// True when the text begins with "true" or with "1"; false for null.
bool read_loose_bool(const char* text);

/// Unsigned 64-bit, "%lu".
struct U64
{
    template <class T> static bool Read(const char* text, T& value) { return U32::Read(text, value); }
    static const char* Write(const uint64_t& value, ValueBuffer& buffer)
    {
        std::snprintf(buffer, sizeof buffer, "%lu", static_cast<unsigned long>(value));
        return buffer;
    }
};

/// Unsigned 32-bit written "%u" of which reading keeps only the low 16 bits.
struct U32Low16
{
    static bool Read(const char* text, uint32_t& value)
    {
        value = static_cast<uint16_t>(vpxml::parse_integer(text));
        return true;
    }
    static const char* Write(const uint32_t& value, ValueBuffer& buffer) { return U32::Write(value, buffer); }
};

/// Unsigned 32-bit, "%u", read with strtoul and narrowed.
struct U32FromUnsigned
{
    static bool Read(const char* text, uint32_t& value)
    {
        value = static_cast<uint32_t>(std::strtoul(text, nullptr, 10));
        return true;
    }
    static const char* Write(const uint32_t& value, ValueBuffer& buffer) { return U32::Write(value, buffer); }
};

/// "%.3f", except that exactly "inf" or "nan" is written "0.000".
struct FrequencyText
{
    template <class T> static bool Read(const char* text, T& value) { return Real3::Read(text, value); }
    static const char* Write(const float& value, ValueBuffer& buffer);
};

/// Hexadecimal forms, read back with read_hex.
template <class Derived> struct HexRead
{
    template <class T> static bool Read(const char* text, T& value)
    {
        value = static_cast<T>(read_hex(text));
        return true;
    }
};

/// 32-bit flags, "0x%08x".
struct FlagsText : HexRead<FlagsText>
{
    static const char* Write(const uint32_t& value, ValueBuffer& buffer)
    {
        std::snprintf(buffer, sizeof buffer, "0x%08x", value);
        return buffer;
    }
};

/// CAN bus address, "0x%010lX".
struct CanAddressText : HexRead<CanAddressText>
{
    static const char* Write(const uint64_t& value, ValueBuffer& buffer)
    {
        std::snprintf(buffer, sizeof buffer, "0x%010lX", static_cast<unsigned long>(value));
        return buffer;
    }
};

/// Hardware identifier, written "0x26%x". Reading takes off the "26" that
/// writing puts before the digits, so a copy through text keeps the value;
/// text without that prefix reads as other hexadecimal text.
struct HardwareIdText
{
    static bool Read(const char* text, uint32_t& value);
    static const char* Write(const uint32_t& value, ValueBuffer& buffer)
    {
        std::snprintf(buffer, sizeof buffer, "0x26%x", value);
        return buffer;
    }
};

/// Bool written "true"/"false"; true exactly from "true". An element without
/// text reads false.
struct ExactTrue
{
    static bool Read(const char* text, bool& value)
    {
        value = std::strcmp(text, "true") == 0;
        return true;
    }
    static void ReadMissing(bool& value) { value = false; }
    static const char* Write(bool value, ValueBuffer&) { return value ? "true" : "false"; }
};

/// Bool written "true"/"false"; true from a text that begins with "true" or "1".
struct LooseBool
{
    static bool Read(const char* text, bool& value)
    {
        value = read_loose_bool(text);
        return true;
    }
    static void ReadMissing(bool& value) { value = false; }
    static const char* Write(bool value, ValueBuffer&) { return value ? "true" : "false"; }
};

/// TrueOrOne where an element without text reads false.
struct TrueOrOneOrFalse : TrueOrOne
{
    static void ReadMissing(bool& value) { value = false; }
};

/// Enumeration whose text that names no value (or no text at all) stores
/// `Table::kReadOther`.
template <class Table> struct EnumOrUnknown : EnumCodec<Table>
{
    template <class T> static void ReadMissing(T& value) { value = static_cast<T>(Table::kReadOther); }
};

/// The text table of an enumeration: every word is written and read;
/// `WriteOther` is written for a value outside the table (kNoFallback: no
/// element) and `ReadOther` stored for unknown text (kNoFallback: kept).
template <const auto& Words, int WriteOther = kNoFallback, int ReadOther = kNoFallback> struct WordTable
{
    static constexpr const auto& kWrite = Words;
    static constexpr const auto& kRead = Words;
    static constexpr int kWriteOther = WriteOther;
    static constexpr int kReadOther = ReadOther;
};

/// Written like `Codec` but never read back.
template <class Codec> struct WriteOnly
{
    template <class T> static bool Read(const char*, T&) { return false; }
    template <class T> static const char* Write(const T& value, ValueBuffer& buffer)
    {
        return Codec::Write(value, buffer);
    }
};

/// A state code with two texts: `marked_code` writes `marked_name`, any other
/// code `other_name`. Reading maps each name to its code; other text keeps the
/// code, or sets `other_code` when `any_text_is_other`.
struct TwoStates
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

template <class Codec, class T, class = void> struct reads_missing : std::false_type
{
};
template <class Codec, class T>
struct reads_missing<Codec, T, std::void_t<decltype(Codec::ReadMissing(std::declval<T&>()))>> : std::true_type
{
};

/// Reads element text (possibly null) into `value` with `codec`; null text
/// leaves the value unless the codec has ReadMissing.
template <class Codec, class T> bool read_text(const Codec& codec, const char* text, T& value)
{
    if (text != nullptr)
        return codec.Read(text, value);
    if constexpr (reads_missing<Codec, T>::value) {
        Codec::ReadMissing(value);
        return true;
    }
    return false;
}

} // namespace VpSts
