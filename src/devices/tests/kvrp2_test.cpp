/*
 * Tests the packet codec: the CRC routine against its standard check value, encoding of known
 * frames through each encode_pkt overload and decoding them back, data holding frame-marker byte
 * values, and decode_pkt returning null for every malformed frame listed.
 */
#include "devices/kvrp2.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using Bytes = std::vector<uint8_t>;

// Each frame is laid out as start byte 0x02, address, command, data length low byte then high
// byte, data, end byte 0x03 and two CRC bytes; an empty-data frame is eight bytes, and three data
// bytes make eleven.
struct EncodeCase
{
    uint8_t address;
    uint8_t command;
    Bytes data;
    Bytes frame;
};

const EncodeCase encode_cases[] = {
    {1, 0x8B, {}, {0x02, 0x01, 0x8B, 0x00, 0x00, 0x03, 0xF2, 0xDC}},
    {1, 0xA1, {0x32, 0x32, 0x32}, {0x02, 0x01, 0xA1, 0x03, 0x00, 0x32, 0x32, 0x32, 0x03, 0x68, 0x9D}},
    {0, 0xA1, {0x63, 0x63, 0x63}, {0x02, 0x00, 0xA1, 0x03, 0x00, 0x63, 0x63, 0x63, 0x03, 0x6A, 0xC6}},
    {3, 0xCC, {}, {0x02, 0x03, 0xCC, 0x00, 0x00, 0x03, 0xEC, 0x8B}},
};

// 0x2189 is the standard CRC-16/KERMIT check value over the ASCII digits 1 to 9, with the register
// starting at zero and each byte fed in order.
TEST(Kvrp2Crc, KermitCheckValue)
{
    uint16_t crc = 0;
    for (char c : std::string("123456789")) {
        crc = calc_crc(static_cast<uint8_t>(c), crc);
    }
    EXPECT_EQ(crc, 0x2189);
}

TEST(Kvrp2Codec, EncodesKnownFramesAndDecodesThemBack)
{
    for (const auto& c : encode_cases) {
        const Bytes frame =
            c.data.empty() ? encode_pkt(c.address, c.command) : encode_pkt(c.address, c.command, c.data);
        EXPECT_EQ(frame, c.frame) << "command " << int(c.command);
        auto pkt = std::make_shared<kvrp2_pkt>();
        pkt->address = c.address;
        pkt->command = c.command;
        pkt->data = c.data;
        EXPECT_EQ(encode_pkt(std::shared_ptr<const kvrp2_pkt>(pkt)), c.frame);

        const auto decoded = decode_pkt(c.frame);
        ASSERT_NE(decoded, nullptr);
        EXPECT_EQ(decoded->address, c.address);
        EXPECT_EQ(decoded->command, c.command);
        EXPECT_EQ(decoded->data, c.data);
    }
}

TEST(Kvrp2Codec, FrameBytesInsideDataSurviveRoundTrip)
{
    // The data holds the start and end byte values and a zero, so the decoder must take the data
    // by its length field rather than stop at the first end-byte value.
    const Bytes data = {0x02, 0x03, 0x02, 0x00, 0x03};
    const auto decoded = decode_pkt(encode_pkt(0x02, 0x03, data));
    ASSERT_NE(decoded, nullptr);
    EXPECT_EQ(decoded->address, 0x02);
    EXPECT_EQ(decoded->command, 0x03);
    EXPECT_EQ(decoded->data, data);
}

// Appends the CRC of all the given bytes, low byte first, so that each case below built with it
// fails on its framing or length and not on the checksum.
Bytes with_crc(Bytes bytes)
{
    uint16_t crc = 0;
    for (uint8_t b : bytes) {
        crc = calc_crc(b, crc);
    }
    bytes.push_back(static_cast<uint8_t>(crc & 0xFF));
    bytes.push_back(static_cast<uint8_t>(crc >> 8));
    return bytes;
}

TEST(Kvrp2Codec, RejectsEveryMalformedFrame)
{
    const Bytes valid = encode_pkt(1, 0xA1, {0x32, 0x32, 0x32});
    auto prefixed = valid;
    prefixed.insert(prefixed.begin(), 0x02);
    auto suffixed = valid;
    suffixed.push_back(0x03);
    auto flipped = valid;
    // Index 6 is the second data byte, so only the CRC no longer matches.
    flipped[6] ^= 0x10;
    auto bad_start = valid;
    bad_start[0] = 0x12;
    auto bad_end = valid;
    // The end byte sits just before the two CRC bytes.
    bad_end[valid.size() - 3] = 0x13;
    auto bad_crc = valid;
    bad_crc.back() ^= 0x01;

    const struct
    {
        const char* name;
        Bytes bytes;
    } cases[] = {
        {"empty", {}},
        {"one byte", {0x02}},
        {"seven bytes", {0x02, 0x01, 0x8B, 0x00, 0x00, 0x03, 0xF2}},
        {"short but framed with a good CRC", with_crc({0x02, 0x03})},
        {"six bytes framed with a good CRC", with_crc({0x02, 0x01, 0x8B, 0x03})},
        {"byte before the frame", prefixed},
        {"byte after the frame", suffixed},
        {"data bit flipped", flipped},
        {"wrong start byte", bad_start},
        {"wrong end byte", bad_end},
        {"wrong CRC", bad_crc},
        {"length one more than the data", with_crc({0x02, 0x01, 0xA1, 0x04, 0x00, 0x32, 0x32, 0x32, 0x03})},
        {"length one less than the data", with_crc({0x02, 0x01, 0xA1, 0x02, 0x00, 0x32, 0x32, 0x32, 0x03})},
        {"length high byte set", with_crc({0x02, 0x01, 0xA1, 0x03, 0x01, 0x32, 0x32, 0x32, 0x03})},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(decode_pkt(c.bytes), nullptr) << c.name;
    }
}

TEST(Kvrp2Codec, EmptyDataFrameDecodesToEmptyData)
{
    const auto decoded = decode_pkt({0x02, 0x03, 0xCC, 0x00, 0x00, 0x03, 0xEC, 0x8B});
    ASSERT_NE(decoded, nullptr);
    EXPECT_TRUE(decoded->data.empty());
}

} // namespace
