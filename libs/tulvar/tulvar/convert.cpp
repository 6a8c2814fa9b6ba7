/*
 * Implements text-to-value conversion for a fixed set of types. try_parse picks a path at compile
 * time: strings are copied, bool goes through a word list and then a number, types narrower than
 * int are read as int and cast, and the rest use stream extraction directly. The explicit
 * instantiations at the end define exactly the types the header declares extern, so try_parse has
 * definitions only for those types.
 */
#include "tulvar/convert.h"

#include <locale>
#include <sstream>
#include <type_traits>

#include "tulvar/text.h"

namespace tulvar {

namespace {

bool parse_bool(const std::string& text, bool* result)
{
    static const char* const true_words[] = {"TRUE", "T", "YES", "Y", "1", "ON"};
    static const char* const false_words[] = {"FALSE", "F", "NO", "N", "0", "OFF"};
    // Compared against an upper-cased copy, so "yes" and "Yes" both match YES.
    const std::string upper = to_upper(text);
    for (const char* word : true_words) {
        if (upper == word) {
            *result = true;
            return true;
        }
    }
    for (const char* word : false_words) {
        if (upper == word) {
            *result = false;
            return true;
        }
    }
    // Any other text falls back to a number: "2" gives true, "-0" gives false, and "2x" gives true
    // because the text after the number is not read.
    long number = 0;
    if (!try_parse<long>(text, &number)) {
        return false;
    }
    *result = number != 0;
    return true;
}

} // namespace

template <typename T> bool try_parseInternal(std::string text, T* result)
{
    std::istringstream in(std::move(text));
    // The classic locale keeps the program's global locale from changing the decimal point or
    // digit grouping that is read.
    in.imbue(std::locale::classic());
    T value{};
    in >> value;
    // Extraction sets failbit when no number can be read or the value is out of range; reaching
    // the end of the text after a full number is not a failure.
    if (in.fail()) {
        return false;
    }
    *result = value;
    return true;
}

template <typename T> bool try_parseInternalNumeric(std::string text, T* result)
{
    int value = 0;
    if (!try_parseInternal<int>(std::move(text), &value)) {
        return false;
    }
    // Keeps the low 8 or 16 bits (two's complement), no range test.
    *result = static_cast<T>(value);
    return true;
}

template <typename T> bool try_parse(absl::string_view text, T* result)
{
    std::string copy(text.data(), text.size());
    // bool is tested before the size test because bool is usually smaller than int and would
    // otherwise take the narrowing path.
    if constexpr (std::is_same<T, std::string>::value) {
        *result = std::move(copy);
        return true;
    } else if constexpr (std::is_same<T, bool>::value) {
        return parse_bool(copy, result);
    } else if constexpr (sizeof(T) < sizeof(int)) {
        return try_parseInternalNumeric<T>(std::move(copy), result);
    } else {
        return try_parseInternal<T>(std::move(copy), result);
    }
}

// These explicit instantiations supply the definitions that the header's extern template
// declarations refer to.
template bool try_parseInternal<int>(std::string, int*);
template bool try_parseInternal<unsigned int>(std::string, unsigned int*);
template bool try_parseInternal<long>(std::string, long*);
template bool try_parseInternal<unsigned long>(std::string, unsigned long*);
template bool try_parseInternal<float>(std::string, float*);
template bool try_parseInternal<double>(std::string, double*);

template bool try_parseInternalNumeric<signed char>(std::string, signed char*);
template bool try_parseInternalNumeric<unsigned char>(std::string, unsigned char*);
template bool try_parseInternalNumeric<short>(std::string, short*);
template bool try_parseInternalNumeric<unsigned short>(std::string, unsigned short*);

template bool try_parse<std::string>(absl::string_view, std::string*);
template bool try_parse<bool>(absl::string_view, bool*);
template bool try_parse<signed char>(absl::string_view, signed char*);
template bool try_parse<unsigned char>(absl::string_view, unsigned char*);
template bool try_parse<short>(absl::string_view, short*);
template bool try_parse<unsigned short>(absl::string_view, unsigned short*);
template bool try_parse<int>(absl::string_view, int*);
template bool try_parse<unsigned int>(absl::string_view, unsigned int*);
template bool try_parse<long>(absl::string_view, long*);
template bool try_parse<unsigned long>(absl::string_view, unsigned long*);
template bool try_parse<float>(absl::string_view, float*);
template bool try_parse<double>(absl::string_view, double*);

} // namespace tulvar
