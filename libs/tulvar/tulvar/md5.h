// MD5 message digest (RFC 1321) and its base64 text.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

// The running state of one digest.
struct md5_accumulator
{
    std::uint32_t count[2];  // message length in bits, low word first
    std::uint32_t abcd[4];   // chaining values A, B, C, D
    std::uint8_t buffer[64]; // bytes of a block not yet complete
};

// Starts a digest.
void md5_init(md5_accumulator* state);
// Adds count bytes; a count of 0 or less does nothing.
void md5_append(md5_accumulator* state, const std::uint8_t* data, std::int32_t count);
// Pads, appends the length and writes the 16-byte digest.
void md5_finish(md5_accumulator* state, std::uint8_t digest[16]);

namespace tulvar {

// The MD5 digest of the bytes in standard base64 with "=" padding: always 24
// characters ending in "==". Used as an entity tag, so it must not change.
std::string md5_hash_string(const std::string& data);
std::string md5_hash_string(const std::vector<std::uint8_t>& data);

} // namespace tulvar
