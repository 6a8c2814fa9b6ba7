// String toolbox: trimming, concatenation, joining, splitting, prefix and
// suffix tests, ASCII case conversion, replacement and to_string.
//
// Every function takes its text as absl::string_view and returns a new value;
// none changes its argument or keeps state.
#pragma once

#include <cstdint>
#include <sstream>
#include <string>
#include <type_traits>
#include <utility>
#include <vector>

#include "absl/strings/string_view.h"
#include "tulvar/convert.h"

namespace tulvar {

// How the pattern of replace() matches.
enum class MatchPolicy
{
    AnyOf = 0, // every single byte of the pattern is a match on its own
    Whole = 1, // the pattern as a whole is a match
};

// How letters compare in replace().
enum class CasePolicy
{
    Sensitive = 0,   // bytes compare exactly
    Insensitive = 1, // ASCII letters compare without regard to case
};

// White space is tab, line feed, vertical tab, form feed, carriage return and
// space. A set argument is a set of single bytes; an empty view is the empty set.
std::string trim(absl::string_view text);
std::string trim_left(absl::string_view text);
std::string trim_right(absl::string_view text);
// Removes leading and trailing bytes outside 0x21..0x7E.
std::string trim_ascii(absl::string_view text);
std::string trim(absl::string_view text, absl::string_view set);
std::string trim_left(absl::string_view text, absl::string_view set);
std::string trim_right(absl::string_view text, absl::string_view set);
// Remove leading/trailing bytes that are NOT in the set.
std::string trim_not(absl::string_view text, absl::string_view set);
std::string trim_left_not(absl::string_view text, absl::string_view set);
std::string trim_right_not(absl::string_view text, absl::string_view set);
// Remove one copy of the prefix (suffix) when the text has it.
std::string trim_prefix(absl::string_view text, absl::string_view prefix);
std::string trim_suffix(absl::string_view text, absl::string_view suffix);

bool starts_with(absl::string_view text, absl::string_view prefix);
// Both have at least n bytes and their first n bytes are equal; n 0 always matches.
bool starts_with(absl::string_view text, absl::string_view prefix, std::uint64_t n);
bool ends_with(absl::string_view text, absl::string_view suffix);
// Both have at least n bytes and the last n bytes of the text equal the first
// n bytes of the suffix; n 0 always matches.
bool ends_with(absl::string_view text, absl::string_view suffix, std::uint64_t n);

// ASCII case conversion in the classic locale: only A-Z and a-z change.
std::string to_lower(absl::string_view text);
std::string to_upper(absl::string_view text);

// The value inserted into a fresh output string stream with default
// formatting; a null C string gives the empty string.
template <typename T> std::string to_string(const T& value)
{
    using Plain = std::decay_t<T>;
    if constexpr (std::is_same<Plain, const char*>::value || std::is_same<Plain, char*>::value) {
        if (value == nullptr) {
            return std::string();
        }
    }
    std::ostringstream out;
    out << value;
    return out.str();
}

namespace text_internal {

inline absl::string_view cat_piece(absl::string_view part, std::string&)
{
    return part;
}
inline absl::string_view cat_piece(const std::string& part, std::string&)
{
    return part;
}
inline absl::string_view cat_piece(const char* part, std::string&)
{
    return absl::string_view(part);
}
template <typename T> absl::string_view cat_piece(const T& part, std::string& storage)
{
    storage = to_string(part);
    return storage;
}

std::string cat_views(const absl::string_view* views, std::size_t count);

} // namespace text_internal

// The parts converted to text and appended in order; the result is allocated once.
template <typename... Parts> std::string cat(const Parts&... parts)
{
    static_assert(sizeof...(Parts) >= 2 && sizeof...(Parts) <= 4, "cat takes two to four parts");
    std::string storage[sizeof...(Parts)];
    std::size_t index = 0;
    const absl::string_view views[] = {text_internal::cat_piece(parts, storage[index++])...};
    return text_internal::cat_views(views, sizeof...(Parts));
}

// The items in order with the separator between neighbours.
std::string join(const std::vector<std::string>& items, absl::string_view separator);
std::string join(const std::vector<absl::string_view>& items, absl::string_view separator);
// first, separator, second; the separator is written even when a part is empty.
std::string join(const std::pair<std::string, std::string>& pair, absl::string_view separator);

// Splits the text at every byte of the separator set. Result types:
// - std::vector<std::string>: the parts;
// - std::pair<std::string, std::string>: the text cut at the first separator;
// - std::vector<T> for the types try_parse knows: the parts converted; a part
//   that does not convert is skipped, or becomes T() with keep_empty.
// Without keep_empty, empty parts are dropped. With trim_parts, each kept part
// is trimmed of white space (after the test for emptiness).
template <typename Result>
Result split(absl::string_view text, absl::string_view separators, bool keep_empty, bool trim_parts);

template <>
std::vector<std::string> split<std::vector<std::string>>(absl::string_view text, absl::string_view separators,
                                                         bool keep_empty, bool trim_parts);
template <>
std::pair<std::string, std::string>
split<std::pair<std::string, std::string>>(absl::string_view text, absl::string_view separators,
                                           bool keep_empty, bool trim_parts);

template <typename Result>
Result split(absl::string_view text, absl::string_view separators, bool keep_empty, bool trim_parts)
{
    using Value = typename Result::value_type;
    const auto parts = split<std::vector<std::string>>(text, separators, keep_empty, trim_parts);
    Result values;
    values.reserve(parts.size());
    for (const auto& part : parts) {
        Value value{};
        if (try_parse<Value>(part, &value)) {
            values.push_back(value);
        } else if (keep_empty) {
            values.push_back(Value{});
        }
    }
    return values;
}

// Every match of the pattern in the text replaced by the replacement. Matches
// never overlap and the replacement is never searched. An empty pattern
// matches nothing, so the text comes back unchanged.
std::string replace(absl::string_view pattern, absl::string_view replacement, absl::string_view text,
                    MatchPolicy match_policy, CasePolicy case_policy);

} // namespace tulvar
