/*
 * Checks the base64 encoder and decoder against fixed pairs in both directions. The pairs cover
 * padding with one or two '=', the zero byte, high bytes and every byte value. A second table
 * checks that decoding stops at the first character outside the alphabet instead of failing.
 */
#include "tulvar/base64.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// Holds each value 0..255 once, so the round trip covers the zero byte and bytes above 127.
std::string all_bytes()
{
    std::string bytes;
    for (int i = 0; i < 256; ++i) {
        bytes += static_cast<char>(i);
    }
    return bytes;
}

TEST(Base64, EncodesKnownTexts)
{
    const struct
    {
        std::string data;
        const char* text;
    } cases[] = {
        {"", ""},
        {"M", "TQ=="},
        {"Ma", "TWE="},
        {"Man", "TWFu"},
        {std::string(1, '\0'), "AA=="},
        {"\xFF\xFE", "//4="},
        {"\xFB\xFF\xBF", "+/+/"},
        {all_bytes(), "AAECAwQFBgcICQoLDA0ODxAREhMUFRYXGBkaGxwdHh8gISIjJCUmJygpKissLS4vMDEyMzQ1Njc4OTo7PD0+"
                      "P0BBQkNERUZHSElKS0xNTk9Q"
                      "UVJTVFVWV1hZWltcXV5fYGFiY2RlZmdoaWprbG1ub3BxcnN0dXZ3eHl6e3x9fn+"
                      "AgYKDhIWGh4iJiouMjY6PkJGSk5SVlpeYmZqbnJ2en6Ch"
                      "oqOkpaanqKmqq6ytrq+wsbKztLW2t7i5uru8vb6/wMHCw8TFxsfIycrLzM3Oz9DR0tPU1dbX2Nna29zd3t/"
                      "g4eLj5OXm5+jp6uvs7e7v8PHy"
                      "8/T19vf4+fr7/P3+/w=="},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(c.text, tulvar::encode_base64(c.data));
        EXPECT_EQ(c.data, tulvar::decode_base64(c.text)) << c.text;
    }
}

TEST(Base64, DecodingStopsAtFirstCharacterOutsideTheAlphabet)
{
    const struct
    {
        const char* text;
        const char* data;
    } cases[] = {
        {"TWE", "Ma"}, {"TQ", "M"},          {"T", ""},     {"TWFu!TWFu", "Man"},
        {"TW E", "M"}, {"TWFu=TWFu", "Man"}, {"=TWFu", ""}, {"TWFuTQ", "ManM"},
    };
    // A trailing group of three characters yields two bytes, two yield one, and a lone character
    // yields none. So "TWE" gives "Ma" and "T" gives "". In "TW E" only "TW" is read, which gives
    // "M".
    for (const auto& c : cases) {
        EXPECT_EQ(c.data, tulvar::decode_base64(c.text)) << c.text;
    }
    // A default string_view, with null data and zero size, must decode to an empty string.
    EXPECT_EQ("", tulvar::decode_base64(absl::string_view()));
}

} // namespace
