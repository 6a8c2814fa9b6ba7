/*
 * Computes MD5 digests. md5_init sets the state, md5_append feeds bytes over any number of calls
 * while buffering partial 64-byte blocks, and md5_finish pads the message, appends its bit length
 * and writes the 16 digest bytes. md5_block compresses one block into the four state words. The
 * md5_hash_string overloads run these steps in order over a whole string or byte vector and return
 * the digest in base64.
 */
#include "tulvar/md5.h"

#include <algorithm>
#include <cstring>
#include <limits>

#include "tulvar/base64.h"
#include "tulvar/bytes.h"

namespace {

// floor(abs(sin(i + 1)) * 2^32)
const std::uint32_t kSine[64] = {
    0xd76aa478, 0xe8c7b756, 0x242070db, 0xc1bdceee, 0xf57c0faf, 0x4787c62a, 0xa8304613, 0xfd469501,
    0x698098d8, 0x8b44f7af, 0xffff5bb1, 0x895cd7be, 0x6b901122, 0xfd987193, 0xa679438e, 0x49b40821,
    0xf61e2562, 0xc040b340, 0x265e5a51, 0xe9b6c7aa, 0xd62f105d, 0x02441453, 0xd8a1e681, 0xe7d3fbc8,
    0x21e1cde6, 0xc33707d6, 0xf4d50d87, 0x455a14ed, 0xa9e3e905, 0xfcefa3f8, 0x676f02d9, 0x8d2a4c8a,
    0xfffa3942, 0x8771f681, 0x6d9d6122, 0xfde5380c, 0xa4beea44, 0x4bdecfa9, 0xf6bb4b60, 0xbebfbc70,
    0x289b7ec6, 0xeaa127fa, 0xd4ef3085, 0x04881d05, 0xd9d4d039, 0xe6db99e5, 0x1fa27cf8, 0xc4ac5665,
    0xf4292244, 0x432aff97, 0xab9423a7, 0xfc93a039, 0x655b59c3, 0x8f0ccc92, 0xffeff47d, 0x85845dd1,
    0x6fa87e4f, 0xfe2ce6e0, 0xa3014314, 0x4e0811a1, 0xf7537e82, 0xbd3af235, 0x2ad7d2bb, 0xeb86d391,
};

// Left rotations of the four rounds, four per round.
const int kShift[4][4] = {{7, 12, 17, 22}, {5, 9, 14, 20}, {4, 11, 16, 23}, {6, 10, 15, 21}};

std::uint32_t rotate_left(std::uint32_t value, int bits)
{
    // Shift counts here are always between 4 and 23, so neither shift reaches 32.
    return (value << bits) | (value >> (32 - bits));
}

// The compression of one 64-byte block. The words are assembled byte by byte,
// so the input needs no alignment and the host's byte order does not matter.
void md5_block(md5_accumulator* state, const std::uint8_t* block)
{
    std::uint32_t x[16];
    for (int i = 0; i < 16; ++i) {
        const std::uint8_t* p = block + 4 * i;
        x[i] = std::uint32_t(p[0]) | (std::uint32_t(p[1]) << 8) | (std::uint32_t(p[2]) << 16) |
               (std::uint32_t(p[3]) << 24);
    }
    std::uint32_t a = state->abcd[0];
    std::uint32_t b = state->abcd[1];
    std::uint32_t c = state->abcd[2];
    std::uint32_t d = state->abcd[3];
    // Each of the 64 steps picks its round's mixing function and message word, then rotates the
    // four words so that the new value becomes b.
    for (int i = 0; i < 64; ++i) {
        const int round = i / 16;
        std::uint32_t f = 0;
        int word = 0;
        switch (round) {
        case 0:
            f = (b & c) | (~b & d);
            word = i;
            break;
        case 1:
            f = (b & d) | (c & ~d);
            word = (5 * i + 1) % 16;
            break;
        case 2:
            f = b ^ c ^ d;
            word = (3 * i + 5) % 16;
            break;
        default:
            f = c ^ (b | ~d);
            word = (7 * i) % 16;
            break;
        }
        const std::uint32_t next = b + rotate_left(a + f + kSine[i] + x[word], kShift[round][i % 4]);
        a = d;
        d = c;
        c = b;
        b = next;
    }
    state->abcd[0] += a;
    state->abcd[1] += b;
    state->abcd[2] += c;
    state->abcd[3] += d;
}

template <typename Bytes> std::string hash_bytes(const Bytes& data)
{
    md5_accumulator state;
    md5_init(&state);
    // Fed in pieces that fit the signed 32-bit count.
    const auto* next = reinterpret_cast<const std::uint8_t*>(data.data());
    std::size_t left = data.size();
    do {
        // Pieces hold at most 2^31 - 1 bytes, so a 5 GiB input goes in three calls.
        const std::size_t piece = std::min<std::size_t>(left, std::numeric_limits<std::int32_t>::max());
        md5_append(&state, next, static_cast<std::int32_t>(piece));
        next += piece;
        left -= piece;
    } while (left > 0);
    std::vector<std::uint8_t> digest(16);
    md5_finish(&state, digest.data());
    // The 16 digest bytes are base64 encoded.
    return tulvar::encode_base64(tulvar::copy_to_string(digest));
}

} // namespace

void md5_init(md5_accumulator* state)
{
    state->count[0] = 0;
    state->count[1] = 0;
    state->abcd[0] = 0x67452301;
    state->abcd[1] = 0xefcdab89;
    state->abcd[2] = 0x98badcfe;
    state->abcd[3] = 0x10325476;
    std::memset(state->buffer, 0, sizeof(state->buffer));
}

void md5_append(md5_accumulator* state, const std::uint8_t* data, std::int32_t count)
{
    if (count <= 0) {
        return;
    }
    // count holds the message length in bits, split into a low and a high 32-bit word. offset is
    // the number of bytes already buffered, taken before the count grows. For example, after 100
    // bytes count[0] is 800 and offset is 36; appending 30 bytes copies 28 to complete and
    // compress the block, then buffers the remaining 2.
    std::size_t left = static_cast<std::size_t>(count);
    const std::size_t offset = (state->count[0] >> 3) & 63;
    const std::uint64_t bits =
        ((std::uint64_t(state->count[1]) << 32) | state->count[0]) + std::uint64_t(left) * 8;
    state->count[0] = static_cast<std::uint32_t>(bits);
    state->count[1] = static_cast<std::uint32_t>(bits >> 32);

    if (offset > 0) {
        const std::size_t copied = std::min<std::size_t>(left, 64 - offset);
        std::memcpy(state->buffer + offset, data, copied);
        data += copied;
        left -= copied;
        // A block that is still not full waits in the buffer for more data.
        if (offset + copied < 64) {
            return;
        }
        md5_block(state, state->buffer);
    }
    // Whole blocks straight from the caller's memory.
    for (; left >= 64; data += 64, left -= 64) {
        md5_block(state, data);
    }
    if (left > 0) {
        std::memcpy(state->buffer, data, left);
    }
}

void md5_finish(md5_accumulator* state, std::uint8_t digest[16])
{
    static const std::uint8_t kPadding[64] = {0x80};
    std::uint8_t length[8];
    for (int i = 0; i < 8; ++i) {
        // The bit length is captured, low byte first, before the padding changes the count.
        length[i] = static_cast<std::uint8_t>(state->count[i / 4] >> (8 * (i % 4)));
    }
    // 1 to 64 bytes of padding bring the length to 56 modulo 64.
    const std::uint32_t used = (state->count[0] >> 3) & 63;
    // For example, used 0 gives 56 bytes, used 55 gives 1, and used 56 gives 64, a whole extra
    // block. After the 8 length bytes the data ends exactly on a block boundary, so everything has
    // been compressed.
    const std::int32_t padding = static_cast<std::int32_t>(used < 56 ? 56 - used : 120 - used);
    md5_append(state, kPadding, padding);
    md5_append(state, length, 8);
    for (int i = 0; i < 16; ++i) {
        // Each state word is written low byte first.
        digest[i] = static_cast<std::uint8_t>(state->abcd[i / 4] >> (8 * (i % 4)));
    }
}

namespace tulvar {

std::string md5_hash_string(const std::string& data)
{
    return hash_bytes(data);
}

std::string md5_hash_string(const std::vector<std::uint8_t>& data)
{
    return hash_bytes(data);
}

} // namespace tulvar
