/*
 * Checks percent-encoding and decoding of URI components and the conversion of file URIs to local
 * paths. Encoding keeps only the unreserved characters. It writes every other byte as an
 * upper-case percent group, or a space as "+" when asked. Decoding turns "+" into a space and
 * valid groups into bytes, and leaves malformed groups as text. A round trip over bytes 1 to 255
 * ties the two directions together.
 */
#include "tulvar/uri_encoding.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>

namespace {

using tulvar::decode_uri_component;
using tulvar::encode_uri_component;

// One row: the input text, whether spaces become "+", and the expected encoding.
struct EncodeCase
{
    std::string text;
    bool space_as_plus;
    std::string encoded;
};

TEST(UriEncoding, EncodesAllButTheUnreservedCharacters)
{
    const EncodeCase cases[] = {
        {"a b+c/d~", false, "a%20b%2Bc%2Fd~"},
        {"a b+c/d~", true, "a+b%2Bc%2Fd~"},
        {"", false, ""},
        // RFC 3986 section 2.3: unreserved characters stay.
        {"AZaz09-._~", false, "AZaz09-._~"},
        // Section 2.2: general and sub-delimiters are encoded.
        {":/?#[]@", false, "%3A%2F%3F%23%5B%5D%40"},
        {"!$&'()*+,;=", false, "%21%24%26%27%28%29%2A%2B%2C%3B%3D"},
        {"100%", false, "100%25"},
        {"line\nbreak\r", false, "line%0Abreak%0D"},
        // Section 2.5: UTF-8 bytes, upper-case hexadecimal digits.
        {"\xC3\xA9", false, "%C3%A9"},
        {"\x7F\x01", false, "%7F%01"},
        // Encoding stops at a NUL byte.
        {std::string("a\0b", 3), false, "a"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(encode_uri_component(c.text, c.space_as_plus), c.encoded) << c.text;
}

TEST(UriEncoding, DecodesPercentGroupsAndPlusAndKeepsBrokenGroups)
{
    // Hex digits are read in either case. A "%" not followed by two hex digits stays as written,
    // and the next "%" starts a fresh attempt: "%%41" keeps the first "%" and decodes "%41". An
    // encoded NUL is decoded like any other byte.
    const std::pair<std::string, std::string> cases[] = {
        {"a+b%2Bc", "a b+c"},
        {"%41%62", "Ab"},
        {"%c3%A9", "\xC3\xA9"},
        {"100%", "100%"},
        {"%zz", "%zz"},
        {"%4", "%4"},
        {"%4g", "%4g"},
        {"%%41", "%A"},
        {"%", "%"},
        {"", ""},
        {"%0D%0A\n", "\r\n\n"},
        {"%2fdev%2fttyACM0", "/dev/ttyACM0"},
        {"a%00b", std::string("a\0b", 3)},
        // Decoding stops at a NUL byte of the input.
        {std::string("a\0%41", 5), "a"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(decode_uri_component(c.first), c.second) << c.first;
}

TEST(UriEncoding, EveryByteSurvivesEncodingAndDecoding)
{
    std::string all;
    // Starts at 1, because both functions stop at a NUL byte.
    for (int byte = 1; byte < 256; ++byte)
        all += static_cast<char>(byte);
    for (bool plus : {false, true}) {
        const std::string encoded = encode_uri_component(all, plus);
        // The encoded text may hold only unreserved characters, "%" and "+".
        EXPECT_EQ(
            encoded.find_first_not_of("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-._~%+"),
            std::string::npos);
        // In both space modes, decoding gives back every byte.
        EXPECT_EQ(decode_uri_component(encoded), all);
    }
}

TEST(UriEncoding, FilePathsOfFileUris)
{
    // Drive-letter URIs and URIs with a host give backslash paths, with the host as a leading
    // "\\\\server" part. Other file URIs give forward-slash paths. "+" stays "+" here, unlike in
    // decode_uri_component. Text that is not a file URI comes back unchanged.
    const std::pair<std::string, std::string> cases[] = {
        {"file:///C:/Program%20Files/x", "C:\\Program Files\\x"},
        {"file:///home/user/a%20b", "/home/user/a b"},
        // The scheme is matched in any case.
        {"File:///home/user/a%20b", "/home/user/a b"},
        {"FILE:///home/user/a%20b", "/home/user/a b"},
        {"file://server/share/f", "\\\\server\\share\\f"},
        {"file:/x/y", "/x/y"},
        {"file:///tmp/a+b", "/tmp/a+b"},
        {"dir/f", "dir/f"},
        {"", ""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(tulvar::decode_uri_file_path(c.first), c.second) << c.first;
}

} // namespace
