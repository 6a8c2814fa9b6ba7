/*
 * Frames and unframes packets on the controller link. A frame holds a start byte, the address, the
 * command, the data length low byte first, the data and an end byte. A CRC over all of those
 * follows, stored low byte first. Every encode_pkt overload builds through encode_frame.
 * decode_pkt checks shape, then CRC, then length, and returns null at the first failure.
 */
#include "devices/kvrp2.h"

namespace {

constexpr uint8_t start_byte = 0x02;
constexpr uint8_t end_byte = 0x03;
// Start, address, command and two length bytes before the data; end byte and
// two CRC bytes after it.
constexpr size_t frame_overhead = 8;

uint16_t feed_nibble(uint16_t crc, unsigned nibble)
{
    // One nibble step: the low four bits of crc xor nibble pick a multiple of 0x1081, which is
    // folded into crc shifted right by four.
    const unsigned t = (crc ^ nibble) & 0x0F;
    return static_cast<uint16_t>((crc >> 4) ^ (t * 0x1081));
}

uint16_t crc_of(const std::vector<uint8_t>& bytes, size_t count)
{
    uint16_t crc = 0;
    for (size_t i = 0; i < count; ++i) {
        crc = calc_crc(bytes[i], crc);
    }
    return crc;
}

std::vector<uint8_t> encode_frame(uint8_t address, uint8_t command, const std::vector<uint8_t>& data)
{
    std::vector<uint8_t> frame;
    frame.reserve(data.size() + frame_overhead);
    frame.push_back(start_byte);
    frame.push_back(address);
    frame.push_back(command);
    // The data length is carried in 16 bits, low byte first, so a data size must stay below 65536.
    frame.push_back(static_cast<uint8_t>(data.size() & 0xFF));
    frame.push_back(static_cast<uint8_t>((data.size() >> 8) & 0xFF));
    frame.insert(frame.end(), data.begin(), data.end());
    frame.push_back(end_byte);
    const uint16_t crc = crc_of(frame, frame.size());
    frame.push_back(static_cast<uint8_t>(crc & 0xFF));
    frame.push_back(static_cast<uint8_t>(crc >> 8));
    return frame;
}

} // namespace

uint16_t calc_crc(uint8_t byte, uint16_t crc)
{
    // Each byte feeds its low nibble first, then its high nibble.
    crc = feed_nibble(crc, byte & 0x0F);
    return feed_nibble(crc, byte >> 4);
}

std::vector<uint8_t> encode_pkt(const std::shared_ptr<const kvrp2_pkt>& pkt)
{
    return encode_frame(pkt->address, pkt->command, pkt->data);
}

std::vector<uint8_t> encode_pkt(uint8_t address, uint8_t command)
{
    return encode_frame(address, command, {});
}

std::vector<uint8_t> encode_pkt(uint8_t address, uint8_t command, const std::vector<uint8_t>& data)
{
    return encode_frame(address, command, data);
}

std::shared_ptr<kvrp2_pkt> decode_pkt(const std::vector<uint8_t>& bytes)
{
    const size_t size = bytes.size();
    if (size < frame_overhead || bytes[0] != start_byte || bytes[size - 3] != end_byte) {
        return nullptr;
    }
    const unsigned received_crc = bytes[size - 2] + 256u * bytes[size - 1];
    if (crc_of(bytes, size - 2) != received_crc) {
        return nullptr;
    }
    // The declared length must match the bytes actually between header and end byte: a 10-byte
    // frame needs length 2.
    const size_t length = bytes[3] + 256u * bytes[4];
    if (length != size - frame_overhead) {
        return nullptr;
    }
    auto pkt = std::make_shared<kvrp2_pkt>();
    pkt->address = bytes[1];
    pkt->command = bytes[2];
    pkt->data.assign(bytes.begin() + 5, bytes.begin() + 5 + static_cast<std::ptrdiff_t>(length));
    return pkt;
}
