#pragma once
// Text forms of the values of the status document. A codec turns one member
// into the text of its element and back:
//   bool Format(const T& value, ValueText& text) const;  // false: no element
//   bool Read(const char* text, T& value) const;          // text may be null;
//                                                         // false: value kept
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

namespace VpSts {

// "0x..." (lower-case x) or "#..." read as hexadecimal; other text gives 0.
uint64_t read_hex(const char* text);
// True when the text begins with "true" or with "1".
bool read_loose_bool(const char* text);
// True when the text is exactly "true".
bool read_exact_true(const char* text);
// True when the text is exactly "true" or exactly "1".
bool read_true_or_one(const char* text);

// The decimal text of a value, produced through a string stream.
std::string print_uint(const uint32_t& value);

// The text of one value: a constant, a bounded formatted buffer, or a string.
class ValueText
{
public:
    ValueText() = default;
    ValueText(const ValueText&) = delete;
    ValueText& operator=(const ValueText&) = delete;

    void set(const char* text) { text_ = text; }
    void assign(std::string text);
    void format(const char* format, ...) __attribute__((format(printf, 2, 3)));
    const char* c_str() const { return text_; }

private:
    const char* text_ = "";
    char buffer_[352];
    std::string long_text_;
};

struct Text
{
    bool Format(const std::string& value, ValueText& text) const
    {
        text.set(value.c_str());
        return true;
    }
    bool Read(const char* text, std::string& value) const
    {
        if (text == nullptr)
            return false;
        value = text;
        return true;
    }
};

inline void format_decimal(unsigned value, ValueText& text)
{
    text.format("%u", value);
}
inline void format_decimal(int value, ValueText& text)
{
    text.format("%d", value);
}
inline void format_decimal(unsigned long value, ValueText& text)
{
    text.format("%lu", value);
}

// A whole number written in decimal as `Wire` and read with strtol, narrowed
// through `ReadAs` into the member.
template <class T, class Wire, class ReadAs = T> struct Decimal
{
    bool Format(const T& value, ValueText& text) const
    {
        format_decimal(static_cast<Wire>(value), text);
        return true;
    }
    bool Read(const char* text, T& value) const
    {
        if (text == nullptr)
            return false;
        value = static_cast<T>(static_cast<ReadAs>(std::strtol(text, nullptr, 10)));
        return true;
    }
};

using U8 = Decimal<uint8_t, int>; // "%d"
using U16 = Decimal<uint16_t, unsigned>;
using U32 = Decimal<uint32_t, unsigned>;
using I32 = Decimal<int32_t, int>;
using U64 = Decimal<uint64_t, unsigned long>;
using I32AsUnsigned = Decimal<int32_t, unsigned>;       // signed member written "%u"
using U32Low16 = Decimal<uint32_t, unsigned, uint16_t>; // keeps the low 16 bits

// The decimal form of print_uint.
struct PrintedUint
{
    bool Format(const uint32_t& value, ValueText& text) const;
    bool Read(const char* text, uint32_t& value) const { return U32().Read(text, value); }
};

// A float or double written with a fixed number of decimals, read with strtod.
struct Real
{
    enum Digits
    {
        One,
        Two,
        Three,
        Six
    };
    Digits digits = Two;
    // Writes "0.000" where the text would be exactly "inf" or "nan".
    bool zero_for_inf_nan = false;

    bool Format(double value, ValueText& text) const;
    template <class T> bool Format(const T& value, ValueText& text) const
    {
        return Format(static_cast<double>(value), text);
    }
    template <class T> bool Read(const char* text, T& value) const
    {
        if (text == nullptr)
            return false;
        value = static_cast<T>(std::strtod(text, nullptr));
        return true;
    }
};

constexpr Real Real1{Real::One};
constexpr Real Real2{Real::Two};
constexpr Real Real3{Real::Three};
constexpr Real Real6{Real::Six};
constexpr Real Frequency3{Real::Three, true};

// Hexadecimal forms, read back with read_hex.
struct Hex
{
    enum Form
    {
        Flags32,
        CanAddress,
        HardwareId
    };
    Form form;

    template <class T> bool Format(const T& value, ValueText& text) const
    {
        return FormatWide(static_cast<uint64_t>(value), text);
    }
    template <class T> bool Read(const char* text, T& value) const
    {
        if (text == nullptr)
            return false;
        value = static_cast<T>(read_hex(text));
        return true;
    }
    bool FormatWide(uint64_t value, ValueText& text) const;
};

constexpr Hex Flags{Hex::Flags32};         // "0x%08x"
constexpr Hex CanAddress{Hex::CanAddress}; // "0x%010lX"
constexpr Hex HardwareId{Hex::HardwareId}; // "0x26%x"

// A bool written "true" or "false" and read by one of three rules.
struct Bool
{
    bool (*rule)(const char*);

    bool Format(const bool& value, ValueText& text) const
    {
        text.set(value ? "true" : "false");
        return true;
    }
    bool Read(const char* text, bool& value) const
    {
        value = rule(text);
        return true;
    }
};

constexpr Bool ExactTrue{&read_exact_true};
constexpr Bool TrueOrOne{&read_true_or_one};
constexpr Bool LooseBool{&read_loose_bool};

// An enumeration written by its name. A value outside the table writes the
// fallback name, or no element when there is none; text that names no value
// stores `unknown` when the enumeration has such a value, else keeps the member.
template <class E> struct Names
{
    const char* const* names;
    unsigned count;
    int fallback;     // index of the name written for a value outside the table, or -1
    int unknown = -1; // value stored for unknown or missing text, or -1

    bool Format(const E& value, ValueText& text) const
    {
        const unsigned index = static_cast<unsigned>(value);
        if (index < count)
            text.set(names[index]);
        else if (fallback >= 0)
            text.set(names[fallback]);
        else
            return false;
        return true;
    }
    bool Read(const char* text, E& value) const
    {
        if (text != nullptr) {
            for (unsigned i = 0; i < count; ++i) {
                if (std::strcmp(text, names[i]) == 0) {
                    value = static_cast<E>(i);
                    return true;
                }
            }
        }
        if (unknown < 0)
            return false;
        value = static_cast<E>(unknown);
        return true;
    }
};

constexpr int kNoElement = -1;

template <class E, std::size_t N>
constexpr Names<E> names_of(const char* const (&names)[N], int fallback, int unknown = -1)
{
    return Names<E>{names, static_cast<unsigned>(N), fallback, unknown};
}

// Writes like `Codec` but is never read back.
template <class Codec> struct WriteOnly
{
    Codec codec;

    template <class T> bool Format(const T& value, ValueText& text) const
    {
        return codec.Format(value, text);
    }
    template <class T> bool Read(const char*, T&) const { return false; }
};

// A state code with two texts: `marked_code` writes `marked_name`, any other
// code `other_name`. Reading maps each name to its code; other text keeps the
// code, or sets `other_code` when `any_text_is_other`.
struct TwoStates
{
    const char* marked_name;
    int marked_code;
    const char* other_name;
    int other_code;
    bool any_text_is_other = false;

    bool Format(const int& code, ValueText& text) const
    {
        text.set(code == marked_code ? marked_name : other_name);
        return true;
    }
    bool Read(const char* text, int& code) const;
};

} // namespace VpSts
