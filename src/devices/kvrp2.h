#pragma once

#include <cstdint>
#include <memory>
#include <vector>

// One frame of the controller link:
//   0x02, address, command, data length (16 bits, little-endian), data, 0x03,
//   CRC-16/KERMIT over 0x02..0x03 (low byte first).
// There is no byte stuffing; a frame is recognised by its start byte, its end
// byte at the place its size gives, its CRC and its length field.
struct kvrp2_pkt
{
    uint8_t address = 0;
    uint8_t command = 0;
    std::vector<uint8_t> data;
};

// Feeds one byte into a running CRC-16/KERMIT; a frame's CRC starts from 0.
uint16_t calc_crc(uint8_t byte, uint16_t crc);

std::vector<uint8_t> encode_pkt(const std::shared_ptr<const kvrp2_pkt>& pkt);
std::vector<uint8_t> encode_pkt(uint8_t address, uint8_t command);
std::vector<uint8_t> encode_pkt(uint8_t address, uint8_t command, const std::vector<uint8_t>& data);

// The packet of a received frame, or null when the bytes are not exactly one
// valid frame.
std::shared_ptr<kvrp2_pkt> decode_pkt(const std::vector<uint8_t>& bytes);
