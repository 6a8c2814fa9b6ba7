/*
 * Checks the byte-oriented string helpers of tulvar. These cover trimming by white space or by a
 * byte set, prefix and suffix tests with an optional length, and ASCII case mapping. They also
 * cover concatenation, joining, stream-based to_string, splitting into strings, pairs or parsed
 * values, and pattern replacement under match and case policies. Most tests run a table of cases
 * through one loop, so a new case is one more row. The expected values pin edge cases: empty
 * input, empty byte sets, bytes at or above 0x80, and matches that would overlap.
 */
#include "tulvar/text.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

namespace {

using Strings = std::vector<std::string>;

TEST(TextTrim, RemovesOnlyTheRequestedBytes)
{
    // Each row holds a result computed while the array is built. A call that throws therefore
    // fails the whole test instead of a single row.
    struct Case
    {
        std::string result;
        std::string expected;
    };
    // The byte set in the second argument is a set, not a sequence: "yx" strips any mix of x and
    // y, and an empty set strips nothing. The _not variants strip every byte outside the set, so
    // an empty set leaves nothing. trim_ascii also strips control bytes, 0x7F and bytes of 0x80
    // and above: "\xC3\xA9t\xC3\x7F" keeps only t. trim_prefix and trim_suffix remove at most one
    // copy of the affix, and nothing if the affix is longer than the text.
    const Case cases[] = {
        {tulvar::trim(" \t\n\v\f\r "), ""},
        {tulvar::trim("  a b  "), "a b"},
        {tulvar::trim_left("  a b  "), "a b  "},
        {tulvar::trim_right("  a b  "), "  a b"},
        {tulvar::trim(absl::string_view()), ""},
        // Bytes of 0x80 and above are not white space.
        {tulvar::trim("\xA0x\xA0"), "\xA0x\xA0"},
        {tulvar::trim_ascii("\xC3\xA9t\xC3\x7F"), "t"},
        {tulvar::trim_ascii("\xC3"
                            "ab\x7F"),
         "ab"},
        {tulvar::trim_ascii(" \x01ok\x7F"), "ok"},
        {tulvar::trim("xxaxbxx", "x"), "axb"},
        {tulvar::trim_left("xyaxy", "yx"), "axy"},
        {tulvar::trim_right("xyaxy", "yx"), "xya"},
        {tulvar::trim("abc", ""), "abc"},
        {tulvar::trim_not("--ab--", "ab"), "ab"},
        {tulvar::trim_left_not("--ab--", "ab"), "ab--"},
        {tulvar::trim_right_not("--ab--", "ab"), "--ab"},
        {tulvar::trim_not("abc", ""), ""},
        {tulvar::trim_left_not("abc", ""), ""},
        {tulvar::trim_prefix("abab-x", "ab"), "ab-x"},
        {tulvar::trim_prefix("abab-x", "b"), "abab-x"},
        {tulvar::trim_suffix("x.gz.gz", ".gz"), "x.gz"},
        {tulvar::trim_suffix("gz", "x.gz"), "gz"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(c.expected, c.result);
    }
}

TEST(TextAffixes, PrefixAndSuffix)
{
    EXPECT_TRUE(tulvar::starts_with("abc", ""));
    EXPECT_TRUE(tulvar::starts_with("abc", "ab"));
    EXPECT_FALSE(tulvar::starts_with("ab", "abc"));
    // With a length n, only the first n bytes of the affix count: "abcz" cut to 3 is "abc". The
    // text must be at least n long, and an affix shorter than n fails rather than being compared
    // whole.
    EXPECT_TRUE(tulvar::starts_with("abcdef", "abcz", 3));
    EXPECT_FALSE(tulvar::starts_with("ab", "abcz", 3));
    EXPECT_FALSE(tulvar::starts_with("abcdef", "ab", 3));
    EXPECT_TRUE(tulvar::starts_with("", "", 0));
    EXPECT_TRUE(tulvar::ends_with("abc", ""));
    EXPECT_TRUE(tulvar::ends_with("abc", "bc"));
    EXPECT_FALSE(tulvar::ends_with("bc", "abc"));
    // ends_with also takes the leading n bytes of the affix, "ab" from "abzz", and matches them
    // against the last n bytes of the text.
    EXPECT_TRUE(tulvar::ends_with("xxab", "abzz", 2));
    EXPECT_FALSE(tulvar::ends_with("xxab", "zzab", 2));
    EXPECT_FALSE(tulvar::ends_with("b", "bz", 2));
}

TEST(TextCase, ChangesOnlyAsciiLetters)
{
    EXPECT_EQ("abc-xyz-09", tulvar::to_lower("AbC-XyZ-09"));
    EXPECT_EQ("ABC-XYZ-09", tulvar::to_upper("AbC-xYz-09"));
    // Bytes of 0x80 and above pass through unchanged (and must not be handed
    // to tolower/toupper as negative values).
    const std::string high = "\x80\xC3\xA9\xFF";
    EXPECT_EQ(high, tulvar::to_lower(high));
    EXPECT_EQ(high, tulvar::to_upper(high));
}

TEST(TextCat, ConvertsAndAppendsInOrder)
{
    const std::string s = "S";
    const char* null_text = nullptr;
    EXPECT_EQ("ab", tulvar::cat(absl::string_view("a"), absl::string_view("b")));
    // Literals and std::string are mixed in different positions and counts; every form keeps the
    // arguments in the order given.
    EXPECT_EQ("aSbS", tulvar::cat("a", s, "b", s));
    EXPECT_EQ("aSbc", tulvar::cat("a", s, "b", "c"));
    EXPECT_EQ("SbS", tulvar::cat(s, "b", s));
    EXPECT_EQ("SS", tulvar::cat(s, s));
    // A default string_view and a null char pointer both add nothing.
    EXPECT_EQ("ab", tulvar::cat("a", absl::string_view(), null_text, "b"));
    // Non-text arguments are converted first, so 42 becomes "42".
    EXPECT_EQ("n=42", tulvar::cat("n=", 42));
}

TEST(TextJoin, SeparatesNeighboursOnly)
{
    EXPECT_EQ("", tulvar::join(Strings{}, ","));
    EXPECT_EQ("a", tulvar::join(Strings{"a"}, ","));
    // A trailing empty element still gets its separator before it, so the result ends with ", ".
    EXPECT_EQ("a, b, ", tulvar::join(Strings{"a", "b", ""}, ", "));
    EXPECT_EQ("x-y", tulvar::join(std::vector<absl::string_view>{"x", "y"}, "-"));
    // A pair is joined like a two-element range: two empty strings still give one separator.
    EXPECT_EQ(",", tulvar::join(std::make_pair(std::string(), std::string()), ","));
    EXPECT_EQ("k=v", tulvar::join(std::make_pair(std::string("k"), std::string("v")), "="));
}

TEST(TextToString, DefaultStreamFormatting)
{
    const char* null_text = nullptr;
    EXPECT_EQ("-7", tulvar::to_string(-7));
    // A value beyond 32 bits is printed in full.
    EXPECT_EQ("9000000000", tulvar::to_string(9000000000L));
    // A null char pointer gives an empty string.
    EXPECT_EQ("", tulvar::to_string(null_text));
    EXPECT_EQ("txt", tulvar::to_string(std::string("txt")));
}

TEST(TextSplit, IntoStrings)
{
    struct Case
    {
        const char* text;
        const char* separators;
        bool keep_empty;
        bool trim_parts;
        Strings expected;
    };
    // Without keep_empty, parts between adjacent separators and at the ends are dropped. The empty
    // test runs before trimming, so " " between commas survives as "" when trimmed. An empty text
    // gives no parts, or one empty part when empties are kept. An empty separator set leaves the
    // text whole. The separators are a byte set, so "a;b,c" splits on both.
    const Case cases[] = {
        {"a,,b", ",", false, false, {"a", "b"}},
        {"a,,b", ",", true, false, {"a", "", "b"}},
        {",a,", ",", true, false, {"", "a", ""}},
        {",a,", ",", false, false, {"a"}},
        {"a, ,b", ",", false, true, {"a", "", "b"}},
        {" a ; b ", ";", false, true, {"a", "b"}},
        {"a;b,c", ",;", false, false, {"a", "b", "c"}},
        {"", ",", false, false, {}},
        {"", ",", true, false, {""}},
        {"a,b", "", false, false, {"a,b"}},
    };
    for (const auto& c : cases) {
        // The streamed inputs name the failing row in the message.
        EXPECT_EQ(c.expected, tulvar::split<Strings>(c.text, c.separators, c.keep_empty, c.trim_parts))
            << "text '" << c.text << "' keep_empty " << c.keep_empty << " trim " << c.trim_parts;
    }
}

TEST(TextSplit, IntoPair)
{
    using Pair = std::pair<std::string, std::string>;
    // Into a pair, the text splits at the first separator only, and the rest goes whole into
    // second.
    EXPECT_EQ(Pair("k", "v=w"), tulvar::split<Pair>("k=v=w", "=", false, false));
    // Without keep_empty, the leading empty part is skipped, so v lands in first. With keep_empty,
    // first stays empty.
    EXPECT_EQ(Pair("v", ""), tulvar::split<Pair>("=v", "=", false, false));
    EXPECT_EQ(Pair("", "v"), tulvar::split<Pair>("=v", "=", true, false));
    // A text without a separator fills only first.
    EXPECT_EQ(Pair("kv", ""), tulvar::split<Pair>("kv", "=", false, false));
    EXPECT_EQ(Pair("k", "v"), tulvar::split<Pair>(" k = v ", "=", false, true));
}

TEST(TextSplit, IntoValues)
{
    // A part that does not parse is dropped, unless empties are kept; then it becomes 0, as in {1,
    // 0, 3}.
    EXPECT_EQ((std::vector<int>{1, 3}), tulvar::split<std::vector<int>>("1,x,3", ",", false, false));
    EXPECT_EQ((std::vector<int>{1, 0, 3}), tulvar::split<std::vector<int>>("1,x,3", ",", true, false));
    // "on" and any nonzero number read as true, "no" as false.
    EXPECT_EQ((std::vector<bool>{true, false, true}),
              tulvar::split<std::vector<bool>>("on;no;2", ";", false, false));
    EXPECT_EQ((std::vector<double>{1.5, -2}),
              tulvar::split<std::vector<double>>("1.5 -2", " ", false, false));
    // 300 lands as 44, which is 300 minus 256.
    EXPECT_EQ((std::vector<unsigned char>{65, 44}),
              tulvar::split<std::vector<unsigned char>>("65,300", ",", false, false));
}

TEST(TextReplace, Policies)
{
    using tulvar::CasePolicy;
    using tulvar::MatchPolicy;
    struct Case
    {
        const char* pattern;
        const char* replacement;
        const char* text;
        MatchPolicy match;
        CasePolicy case_policy;
        const char* expected;
    };
    // AnyOf treats the pattern as a byte set and puts the whole replacement in place of each
    // matching byte. Whole replaces each full occurrence. Insensitive ignores ASCII letter case,
    // so "AB" matches all four spellings. For "aa" in "aaaaa", the scan takes bytes 0-1 and 2-3
    // and leaves the last a, giving "aaa". A pattern longer than the text changes nothing. A high
    // byte matches only itself, so the byte after it is kept.
    const Case cases[] = {
        {"/", "%2f", "/dev/ttyACM0", MatchPolicy::AnyOf, CasePolicy::Sensitive, "%2fdev%2fttyACM0"},
        {"AB", "-", "ab Ab AB aB b", MatchPolicy::Whole, CasePolicy::Insensitive, "- - - - b"},
        {"AB", "-", "ab Ab AB", MatchPolicy::Whole, CasePolicy::Sensitive, "ab Ab -"},
        {"ab", "_", "aBcAb", MatchPolicy::AnyOf, CasePolicy::Insensitive, "__c__"},
        {"ab", "_", "aBcAb", MatchPolicy::AnyOf, CasePolicy::Sensitive, "_BcA_"},
        {"x", "", "axbxx", MatchPolicy::AnyOf, CasePolicy::Sensitive, "ab"},
        {"", "!", "text", MatchPolicy::AnyOf, CasePolicy::Sensitive, "text"},
        // An empty whole pattern matches nothing (and must terminate).
        {"", "!", "text", MatchPolicy::Whole, CasePolicy::Sensitive, "text"},
        {"", "!", "text", MatchPolicy::Whole, CasePolicy::Insensitive, "text"},
        // Matches do not overlap and the replacement is not searched again.
        {"aa", "a", "aaaaa", MatchPolicy::Whole, CasePolicy::Sensitive, "aaa"},
        {"a", "aa", "aba", MatchPolicy::Whole, CasePolicy::Sensitive, "aabaa"},
        {"long", "x", "lon", MatchPolicy::Whole, CasePolicy::Insensitive, "lon"},
        {"\xC3", "?", "\xC3\xA9", MatchPolicy::Whole, CasePolicy::Insensitive, "?\xA9"},
    };
    for (const auto& c : cases) {
        // The streamed pattern and text name the failing row.
        EXPECT_EQ(c.expected, tulvar::replace(c.pattern, c.replacement, c.text, c.match, c.case_policy))
            << "pattern '" << c.pattern << "' in '" << c.text << "'";
    }
}

} // namespace
