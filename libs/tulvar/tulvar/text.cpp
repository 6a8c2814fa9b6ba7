/*
 * Implements the byte-wise text functions declared in text.h. The trim family shares one range
 * scanner and differs only in which sides it trims and in the test that decides whether a byte is
 * removed. join, cat and split pre-size or build new strings from views without changing their
 * inputs. The split overloads for vectors of other types parse the output of the
 * std::vector<std::string> form. replace picks between a single-byte set search and a
 * whole-pattern search, with a case-blind scan for the latter.
 */
#include "tulvar/text.h"

#include <cctype>
#include <cstring>

namespace tulvar {

namespace {

bool is_white(char byte)
{
    // The range '\t'..'\r' covers tab, line feed, vertical tab, form feed and carriage return, so
    // together with ' ' this is the six-byte white-space set the header names.
    return byte == ' ' || (byte >= '\t' && byte <= '\r');
}

bool is_printable_ascii(char byte)
{
    // Going through unsigned char makes bytes above 0x7F compare as 128..255 whatever the
    // signedness of char, so they always fall outside 0x21..0x7E.
    const auto value = static_cast<unsigned char>(byte);
    return value >= 0x21 && value <= 0x7E;
}

bool in_set(char byte, absl::string_view set)
{
    return set.find(byte) != absl::string_view::npos;
}

// Keeps the range [first, last) of bytes that are not removed from the left
// and the right; `removed` says whether a byte goes.
template <typename Removed>
std::string trim_range(absl::string_view text, bool left, bool right, Removed removed)
{
    // The right side is scanned first and the left scan stops at `last`, so a text made only of
    // removed bytes ends with first == last and yields "". For example, "  ab " trimmed of white
    // space moves last from 5 to 4 and first from 0 to 2, giving "ab".
    std::size_t first = 0;
    std::size_t last = text.size();
    if (right) {
        while (last > first && removed(text[last - 1])) {
            --last;
        }
    }
    if (left) {
        while (first < last && removed(text[first])) {
            ++first;
        }
    }
    return std::string(text.data() + first, last - first);
}

template <typename Items> std::string join_items(const Items& items, absl::string_view separator)
{
    if (items.empty()) {
        return std::string();
    }
    // The empty case returned above keeps items.size() - 1 from wrapping around. For "a", "bc",
    // "d" joined by ", " the reserved length is 2 * 2 + 4 = 8.
    std::size_t length = separator.size() * (items.size() - 1);
    for (const auto& item : items) {
        length += item.size();
    }
    std::string result;
    result.reserve(length);
    bool first = true;
    for (const auto& item : items) {
        if (!first) {
            result.append(separator.data(), separator.size());
        }
        first = false;
        result.append(item.data(), item.size());
    }
    return result;
}

char lower_byte(char byte)
{
    // std::tolower needs a value representable as unsigned char (or EOF), so a high byte stored in
    // a signed char is widened through unsigned char first.
    return static_cast<char>(std::tolower(static_cast<unsigned char>(byte)));
}

char upper_byte(char byte)
{
    return static_cast<char>(std::toupper(static_cast<unsigned char>(byte)));
}

template <typename Convert> std::string convert_bytes(absl::string_view text, Convert convert)
{
    std::string result(text.data(), text.size());
    for (auto& byte : result) {
        byte = convert(byte);
    }
    return result;
}

// Position of the next occurrence of the pattern at or after `from`, letters
// compared after tolower on both sides; npos when there is none.
std::size_t find_insensitive(absl::string_view text, absl::string_view pattern, std::size_t from)
{
    if (pattern.size() > text.size()) {
        return absl::string_view::npos;
    }
    // A plain scan that tries every start position in turn. With text "aXbx", pattern "xb" and
    // from 0, position 1 matches "Xb" after lowering both sides, so 1 is returned. A `from` past
    // the last possible start returns npos.
    for (std::size_t position = from; position + pattern.size() <= text.size(); ++position) {
        std::size_t i = 0;
        while (i < pattern.size() && lower_byte(text[position + i]) == lower_byte(pattern[i])) {
            ++i;
        }
        if (i == pattern.size()) {
            return position;
        }
    }
    return absl::string_view::npos;
}

} // namespace

std::string trim(absl::string_view text)
{
    return trim_range(text, true, true, is_white);
}

std::string trim_left(absl::string_view text)
{
    return trim_range(text, true, false, is_white);
}

std::string trim_right(absl::string_view text)
{
    return trim_range(text, false, true, is_white);
}

std::string trim_ascii(absl::string_view text)
{
    return trim_range(text, true, true, [](char byte) { return !is_printable_ascii(byte); });
}

std::string trim(absl::string_view text, absl::string_view set)
{
    return trim_range(text, true, true, [set](char byte) { return in_set(byte, set); });
}

std::string trim_left(absl::string_view text, absl::string_view set)
{
    return trim_range(text, true, false, [set](char byte) { return in_set(byte, set); });
}

std::string trim_right(absl::string_view text, absl::string_view set)
{
    return trim_range(text, false, true, [set](char byte) { return in_set(byte, set); });
}

std::string trim_not(absl::string_view text, absl::string_view set)
{
    // Keeps the span between the first and last bytes of the set. For example, "xxabyy" with set
    // "ab" gives "ab". An empty set removes every byte.
    return trim_range(text, true, true, [set](char byte) { return !in_set(byte, set); });
}

std::string trim_left_not(absl::string_view text, absl::string_view set)
{
    return trim_range(text, true, false, [set](char byte) { return !in_set(byte, set); });
}

std::string trim_right_not(absl::string_view text, absl::string_view set)
{
    return trim_range(text, false, true, [set](char byte) { return !in_set(byte, set); });
}

std::string trim_prefix(absl::string_view text, absl::string_view prefix)
{
    // Only one copy is removed: "aaab" with prefix "a" gives "aab".
    if (starts_with(text, prefix)) {
        text.remove_prefix(prefix.size());
    }
    return std::string(text.data(), text.size());
}

std::string trim_suffix(absl::string_view text, absl::string_view suffix)
{
    if (ends_with(text, suffix)) {
        text.remove_suffix(suffix.size());
    }
    return std::string(text.data(), text.size());
}

bool starts_with(absl::string_view text, absl::string_view prefix)
{
    return text.size() >= prefix.size() && text.substr(0, prefix.size()) == prefix;
}

bool starts_with(absl::string_view text, absl::string_view prefix, std::uint64_t n)
{
    if (n == 0) {
        return true;
    }
    if (text.size() < n || prefix.size() < n) {
        return false;
    }
    // The prefix may be longer than n because only its first n bytes take part.
    // starts_with("abcd", "abXY", 2) is true.
    return text.substr(0, n) == prefix.substr(0, n);
}

bool ends_with(absl::string_view text, absl::string_view suffix)
{
    return text.size() >= suffix.size() && text.substr(text.size() - suffix.size()) == suffix;
}

bool ends_with(absl::string_view text, absl::string_view suffix, std::uint64_t n)
{
    if (n == 0) {
        return true;
    }
    if (text.size() < n || suffix.size() < n) {
        return false;
    }
    // Compares the text's tail with the suffix's head. ends_with("xxab", "abcd", 2) is true.
    return text.substr(text.size() - n) == suffix.substr(0, n);
}

std::string to_lower(absl::string_view text)
{
    return convert_bytes(text, lower_byte);
}

std::string to_upper(absl::string_view text)
{
    return convert_bytes(text, upper_byte);
}

namespace text_internal {

std::string cat_views(const absl::string_view* views, std::size_t count)
{
    std::size_t length = 0;
    for (std::size_t i = 0; i < count; ++i) {
        length += views[i].size();
    }
    std::string result;
    // The total size is summed in the first pass, so the appends in the second pass never
    // reallocate.
    result.reserve(length);
    for (std::size_t i = 0; i < count; ++i) {
        result.append(views[i].data(), views[i].size());
    }
    return result;
}

} // namespace text_internal

std::string join(const std::vector<std::string>& items, absl::string_view separator)
{
    return join_items(items, separator);
}

std::string join(const std::vector<absl::string_view>& items, absl::string_view separator)
{
    return join_items(items, separator);
}

std::string join(const std::pair<std::string, std::string>& pair, absl::string_view separator)
{
    return cat(pair.first, separator, pair.second);
}

template <>
std::vector<std::string> split<std::vector<std::string>>(absl::string_view text, absl::string_view separators,
                                                         bool keep_empty, bool trim_parts)
{
    std::vector<std::string> parts;
    auto add = [&](absl::string_view part) {
        // The emptiness test runs on the raw part, before trimming. With separators "," and
        // trim_parts but no keep_empty, "a, ,b" yields "a", "", "b", because " " is not empty
        // until it is trimmed.
        if (part.empty() && !keep_empty) {
            return;
        }
        parts.push_back(trim_parts ? trim(part) : std::string(part.data(), part.size()));
    };
    std::size_t start = 0;
    while (true) {
        // Adjacent separators and a separator at the end both produce empty parts. A trailing
        // separator leaves start == text.size(), so substr gives "". For example, "a,,b," with
        // keep_empty yields "a", "", "b", "".
        const std::size_t found = text.find_first_of(separators, start);
        if (found == absl::string_view::npos) {
            add(text.substr(start));
            return parts;
        }
        add(text.substr(start, found - start));
        start = found + 1;
    }
}

template <>
std::pair<std::string, std::string>
split<std::pair<std::string, std::string>>(absl::string_view text, absl::string_view separators,
                                           bool keep_empty, bool trim_parts)
{
    std::pair<std::string, std::string> result;
    // Only the first separator cuts, and the rest stays in second: "a=b=c" gives ("a", "b=c").
    // With no separator the whole text goes to first.
    const std::size_t found = text.find_first_of(separators);
    if (found == absl::string_view::npos) {
        result.first = std::string(text.data(), text.size());
    } else {
        const absl::string_view after = text.substr(found + 1);
        // For a leading separator, ",x" gives ("", "x") with keep_empty and ("x", "") without it.
        if (found > 0) {
            result.first = std::string(text.substr(0, found));
            result.second = std::string(after);
        } else if (keep_empty) {
            result.second = std::string(after);
        } else {
            result.first = std::string(after);
        }
    }
    if (trim_parts) {
        result.first = trim(result.first);
        result.second = trim(result.second);
    }
    return result;
}

std::string replace(absl::string_view pattern, absl::string_view replacement, absl::string_view text,
                    MatchPolicy match_policy, CasePolicy case_policy)
{
    if (pattern.empty()) {
        // Nothing can match; also keeps the whole-pattern search from finding
        // the empty pattern at the same offset forever.
        return std::string(text.data(), text.size());
    }
    const bool any_of = match_policy == MatchPolicy::AnyOf;
    const bool insensitive = case_policy == CasePolicy::Insensitive;
    std::string widened;
    // find_first_of compares bytes exactly, so the set is widened to hold both cases. For example,
    // "aB" becomes "ab" + "AB" = "abAB".
    if (any_of && insensitive) {
        widened = to_lower(pattern) + to_upper(pattern);
        pattern = widened;
    }
    // A set match covers one byte. A whole match skips the full pattern, so "aaaa" with pattern
    // "aa" is replaced twice and never at overlapping offsets. The widened set only applies to
    // AnyOf, where the step is 1 anyway.
    const std::size_t step = any_of ? 1 : pattern.size();
    auto next_match = [&](std::size_t from) {
        if (any_of) {
            return text.find_first_of(pattern, from);
        }
        return insensitive ? find_insensitive(text, pattern, from) : text.find(pattern, from);
    };

    std::string result;
    result.reserve(text.size());
    std::size_t offset = 0;
    while (offset < text.size()) {
        const std::size_t match = next_match(offset);
        if (match == absl::string_view::npos) {
            break;
        }
        // Text between matches is copied, and the replacement goes straight into the result, so it
        // is never searched. For example, replacing "ab" with "X" in "abcab" gives "X", then "cX"
        // at offset 3, ending at 5 with "XcX".
        result.append(text.data() + offset, match - offset);
        result.append(replacement.data(), replacement.size());
        offset = match + step;
    }
    // Appends the tail after the last match, or the whole text when nothing matched. It is skipped
    // when the final match ended exactly at the end.
    if (offset < text.size()) {
        result.append(text.data() + offset, text.size() - offset);
    }
    return result;
}

} // namespace tulvar
