/*
 * Checks the MD5 routines against known digests. The C-style accumulator is called in the order
 * md5_init, any number of md5_append, then md5_finish into a 16-byte array, and its output is
 * compared as lower-case hex. md5_hash_string is checked on the same inputs, as a string and as a
 * byte vector, and returns the digest in base64. Other tests feed the accumulator in pieces of
 * many sizes, and pass counts of zero or below.
 */
#include "tulvar/md5.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

namespace {

std::string to_hex(const std::uint8_t (&digest)[16])
{
    char hex[33];
    for (int i = 0; i < 16; ++i) {
        // Each call writes two hex digits and a terminator into 3 bytes. The last call places the
        // terminator at hex[32], so the array ends as a complete C string.
        std::snprintf(hex + 2 * i, 3, "%02x", digest[i]);
    }
    return hex;
}

std::string hex_digest(const std::string& data)
{
    md5_accumulator state;
    md5_init(&state);
    // The accumulator takes the length as a 32-bit signed count.
    md5_append(&state, reinterpret_cast<const std::uint8_t*>(data.data()),
               static_cast<std::int32_t>(data.size()));
    std::uint8_t digest[16];
    md5_finish(&state, digest);
    return to_hex(digest);
}

// n bytes of the repeated digits "0123456789".
std::string digits(std::size_t n)
{
    std::string text;
    for (std::size_t i = 0; i < n; ++i) {
        // For example, digits(12) is "012345678901".
        text += static_cast<char>('0' + i % 10);
    }
    return text;
}

std::string all_bytes()
{
    std::string bytes;
    for (int i = 0; i < 256; ++i) {
        bytes += static_cast<char>(i);
    }
    return bytes;
}

struct DigestCase
{
    std::string data;
    const char* hex;
    const char* base64;
};

// Expected values computed with md5sum and base64 of GNU coreutils.
const std::vector<DigestCase>& digest_cases()
{
    // Built once on first use, because digits() and all_bytes() build their inputs at run time.
    static const std::vector<DigestCase> cases = {
        // The test suite of RFC 1321.
        {"", "d41d8cd98f00b204e9800998ecf8427e", "1B2M2Y8AsgTpgAmY7PhCfg=="},
        {"a", "0cc175b9c0f1b6a831c399e269772661", "DMF1ucDxtqgxw5niaXcmYQ=="},
        {"abc", "900150983cd24fb0d6963f7d28e17f72", "kAFQmDzST7DWlj99KOF/cg=="},
        {"message digest", "f96b697d7cb7938d525a2f31aaf161d0", "+WtpfXy3k41SWi8xqvFh0A=="},
        {"abcdefghijklmnopqrstuvwxyz", "c3fcd3d76192e4007dfb496cca67e13b", "w/zT12GS5AB9+0lsymfhOw=="},
        {"ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789", "d174ab98d277d9f5a5611c2c9f419d9f",
         "0XSrmNJ32fWlYRwsn0Gdnw=="},
        {"12345678901234567890123456789012345678901234567890123456789012345678901234567890",
         "57edf4a22be3c955ac49da2e2107b67a", "V+30oivjyVWsSdouIQe2eg=="},
        // Lengths around the padding and block edges.
        {digits(55), "6e7a4fc92eb1c3f6e652425bcc8d44b5", "bnpPyS6xw/bmUkJbzI1EtQ=="},
        {digits(56), "8af270b2847610e742b0791b53648c09", "ivJwsoR2EOdCsHkbU2SMCQ=="},
        {digits(57), "c620bace4cde41bc45a14cfa62ee3487", "xiC6zkzeQbxFoUz6Yu40hw=="},
        {digits(63), "c5e256437e758092dbfe06283e489019", "xeJWQ351gJLb/gYoPkiQGQ=="},
        {digits(64), "7f7bfd348709deeaace19e3f535f8c54", "f3v9NIcJ3uqs4Z4/U1+MVA=="},
        {digits(65), "beb9f48bc802ca5ca043bcc15e219a5a", "vrn0i8gCylygQ7zBXiGaWg=="},
        {digits(119), "42eec8502cb0ed8f0d05aa5a24463b6a", "Qu7IUCyw7Y8NBapaJEY7ag=="},
        {digits(120), "71877a6051c58e0e9246babc177ca5f2", "cYd6YFHFjg6SRrq8F3yl8g=="},
        {digits(128), "1f7d0dad0e987e87a084268b8aaaf77b", "H30NrQ6YfoeghCaLiqr3ew=="},
        {digits(1000), "427008b3fe192f663d665f56cd75716c", "QnAIs/4ZL2Y9Zl9WzXVxbA=="},
        // Binary bytes.
        {std::string(1, '\0'), "93b885adfe0da089cdf634904fd59f71", "k7iFrf4NoInN9jSQT9WfcQ=="},
        {std::string(1, '\xFF'), "00594fd4f42ba43fc1ca0427a0576295", "AFlP1PQrpD/BygQnoFdilQ=="},
        {std::string(3, '\xFF'), "8597d4e7e65352a302b63e07bc01a7da", "hZfU5+ZTUqMCtj4HvAGn2g=="},
        {std::string(64, '\0'), "3b5d3c7d207e37dceeedd301e35e2e58", "O108fSB+N9zu7dMB414uWA=="},
        {all_bytes(), "e2c865db4162bed963bfaa9ef6ac18f0", "4shl20Fivtljv6qe9qwY8A=="},
    };
    return cases;
}

TEST(Md5, KnownDigests)
{
    for (const auto& c : digest_cases()) {
        // Labels failures by length, since some inputs are binary and would not print readably.
        SCOPED_TRACE("length " + std::to_string(c.data.size()));
        EXPECT_EQ(c.hex, hex_digest(c.data));
        EXPECT_EQ(c.base64, tulvar::md5_hash_string(c.data));
        EXPECT_EQ(c.base64, tulvar::md5_hash_string(std::vector<std::uint8_t>(c.data.begin(), c.data.end())));
    }
}

// Feeding the data in pieces of every size gives the digest of one call:
// this crosses every path through the partial-block buffer.
TEST(Md5, PiecewiseFeedMatchesSingleCall)
{
    // 256 + 200 = 456 bytes. Piece sizes 1 to 130 cover pieces smaller than a 64-byte MD5 block,
    // equal to one, and up to just over two.
    const std::string data = all_bytes() + digits(200);
    const std::string expected = hex_digest(data);
    for (std::size_t piece = 1; piece <= 130; ++piece) {
        md5_accumulator state;
        md5_init(&state);
        for (std::size_t at = 0; at < data.size(); at += piece) {
            // The last piece may be shorter; for example, with 130 the pieces are 130, 130, 130
            // and 66.
            const std::size_t n = std::min(piece, data.size() - at);
            md5_append(&state, reinterpret_cast<const std::uint8_t*>(data.data()) + at,
                       static_cast<std::int32_t>(n));
        }
        std::uint8_t digest[16];
        md5_finish(&state, digest);
        EXPECT_EQ(expected, to_hex(digest)) << "pieces of " << piece;
    }
}

TEST(Md5, EmptyOrNegativeCountChangesNothing)
{
    md5_accumulator state;
    md5_init(&state);
    const std::uint8_t bytes[] = {'a', 'b', 'c'};
    md5_append(&state, bytes, 2);
    md5_accumulator before;
    // Snapshot of the state after two bytes, to compare against after the calls below.
    std::memcpy(&before, &state, sizeof(state));
    md5_append(&state, bytes, 0);
    md5_append(&state, bytes, -5);
    // Appending 0 or −5 bytes leaves the state byte-for-byte as it was.
    EXPECT_EQ(0, std::memcmp(&before, &state, sizeof(state)));
}

} // namespace
