/*
 * Checks the text helpers one case at a time: extension, byte-exact prefix and suffix tests with
 * case counted, and whole-argument lookup.
 */
#include "text_helpers.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

TEST(TextHelpersTest, ExtensionIsTheTextAfterTheLastDot)
{
    // As "a.b/c" gives "b/c", the last dot is sought across the whole text, slashes included; a
    // name with no dot, like "config", yields itself.
    const std::pair<const char*, const char*> cases[] = {
        {"inputs.txt", "txt"}, {"inputs.pb.bin", "bin"}, {"config", "config"},
        {"config.", ""},       {".json", "json"},        {"", ""},
        {"a.b/c", "b/c"},
    };
    for (const auto& [name, expected] : cases) {
        EXPECT_EQ(expected, extension(name)) << name;
    }
}

TEST(TextHelpersTest, PrefixAndSuffixComparesBytesExactly)
{
    EXPECT_FALSE(EndsWith("x", "[]", 2));
    EXPECT_TRUE(EndsWith("fields[]", "[]", 2));
    EXPECT_TRUE(EndsWith("[]", "[]", 2));
    EXPECT_FALSE(EndsWith("fields[)", "[]", 2));
    // The last argument sets how many characters of the suffix are compared, so 0 compares none
    // and any text matches.
    EXPECT_TRUE(EndsWith("anything", "[]xyz", 0));
    EXPECT_TRUE(EndsWith("name.bin", ".binary", 4)); // the first four characters of the suffix
    EXPECT_FALSE(EndsWith("Name.BIN", ".bin", 4));

    // A text shorter than the prefix never starts with it.
    EXPECT_FALSE(StartsWith("--", "--init"));
    EXPECT_TRUE(StartsWith("--init", "--init"));
    EXPECT_TRUE(StartsWith("--initial", "--init"));
    EXPECT_FALSE(StartsWith("--Init", "--init"));
    EXPECT_TRUE(StartsWith("", ""));
}

TEST(TextHelpersTest, ArgsContainWantsAnExactArgument)
{
    const std::vector<std::string> args = {"qm4420", "--init", "--export"};
    EXPECT_TRUE(argsContain(args, "--init"));
    EXPECT_TRUE(argsContain(args, "--export"));
    // "--in" begins "--init" yet is not found: only an argument equal to the text counts.
    EXPECT_FALSE(argsContain(args, "--in"));
    EXPECT_FALSE(argsContain(args, "--INIT"));
    EXPECT_FALSE(argsContain({}, "--init"));
}

} // namespace
