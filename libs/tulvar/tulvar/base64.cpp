/*
 * Converts bytes to standard base64 text and back, with no line breaks. The global functions take
 * a 32-bit length and a std::string; the tulvar wrappers accept a string_view, split long input so
 * each piece fits that length, and copy the text before decoding. Decoding stops quietly at
 * padding or any byte outside the alphabet and reports no error.
 */
#include "tulvar/base64.h"

#include <algorithm>

namespace {

// Constant-initialised, so it is ready before any other start-up code runs.
constexpr char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

// The 6-bit value of an alphabet character, or -1.
int sextet(char c)
{
    // Each range is contiguous in ASCII, so an offset gives the value: 'a' gives 26 and '0' gives
    // 52.
    if (c >= 'A' && c <= 'Z') {
        return c - 'A';
    }
    if (c >= 'a' && c <= 'z') {
        return c - 'a' + 26;
    }
    if (c >= '0' && c <= '9') {
        return c - '0' + 52;
    }
    if (c == '+') {
        return 62;
    }
    if (c == '/') {
        return 63;
    }
    return -1;
}

} // namespace

std::string base64_encode(const unsigned char* data, std::uint32_t length)
{
    std::string text;
    // One four-character block per started group of three bytes: for 4 bytes, (4 + 2) / 3 * 4
    // reserves 8.
    text.reserve((std::size_t(length) + 2) / 3 * 4);
    std::uint32_t i = 0;
    for (; i + 3 <= length; i += 3) {
        const std::uint32_t group =
            (std::uint32_t(data[i]) << 16) | (std::uint32_t(data[i + 1]) << 8) | data[i + 2];
        text += kAlphabet[(group >> 18) & 63];
        text += kAlphabet[(group >> 12) & 63];
        text += kAlphabet[(group >> 6) & 63];
        text += kAlphabet[group & 63];
    }
    // Zero, one or two bytes remain; for 4 bytes the loop writes one block and rest is 1, which
    // adds two characters and "==" for 8 in all.
    const std::uint32_t rest = length - i;
    if (rest > 0) {
        std::uint32_t group = std::uint32_t(data[i]) << 16;
        if (rest == 2) {
            group |= std::uint32_t(data[i + 1]) << 8;
        }
        text += kAlphabet[(group >> 18) & 63];
        text += kAlphabet[(group >> 12) & 63];
        // With one byte only its 8 bits are set, so a third character would carry nothing and "="
        // takes its place.
        text += rest == 2 ? kAlphabet[(group >> 6) & 63] : '=';
        text += '=';
    }
    return text;
}

std::string base64_decode(const std::string& text)
{
    std::string bytes;
    bytes.reserve(text.size() / 4 * 3 + 2);
    std::uint32_t group = 0;
    int held = 0;
    for (const char c : text) {
        const int value = sextet(c);
        if (value < 0) {
            break; // "=" or any other character ends the input
        }
        // Sextets are packed from the high end; after four the 24 bits hold three bytes, first
        // byte on top.
        group = (group << 6) | std::uint32_t(value);
        if (++held == 4) {
            bytes += static_cast<char>(group >> 16);
            bytes += static_cast<char>(group >> 8);
            bytes += static_cast<char>(group);
            group = 0;
            held = 0;
        }
    }
    // A lone leftover sextet has only 6 bits, less than a byte, so it yields nothing. Two sextets
    // shifted left by 12 fill the top 16 of 24 bits, and only their top 8 bits become a byte.
    if (held >= 2) {
        group <<= 6 * (4 - held);
        bytes += static_cast<char>(group >> 16);
        if (held == 3) {
            bytes += static_cast<char>(group >> 8);
        }
    }
    return bytes;
}

namespace tulvar {

std::string encode_base64(absl::string_view data)
{
    // Encoded in pieces that fit the 32-bit length; a multiple of three bytes
    // per piece keeps the text identical to encoding it in one go.
    constexpr std::size_t kPiece = 0xFFFFFFFFu / 3 * 3;
    const auto* bytes = reinterpret_cast<const unsigned char*>(data.data());
    std::string text;
    std::size_t done = 0;
    // The do-while runs once for empty input, so the result is then the empty text.
    do {
        const std::size_t piece = std::min(data.size() - done, kPiece);
        text += base64_encode(bytes + done, static_cast<std::uint32_t>(piece));
        done += piece;
    } while (done < data.size());
    return text;
}

std::string decode_base64(absl::string_view text)
{
    return base64_decode(std::string(text.data(), text.size()));
}

} // namespace tulvar
