// Protobuf wire format written by hand, for tests of fields a message does
// not know: numbers, groups and fields of bytes under any field number.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace qm_test {

inline std::string varint(std::uint64_t value)
{
    std::string bytes;
    for (; value >= 0x80; value >>= 7) {
        bytes += static_cast<char>((value & 0x7F) | 0x80);
    }
    return bytes + static_cast<char>(value);
}

inline std::string wire_key(int number, int wire_type)
{
    return varint((static_cast<std::uint64_t>(number) << 3) | static_cast<unsigned>(wire_type));
}

inline std::string number_field(int number, std::uint64_t value)
{
    return wire_key(number, 0) + varint(value);
}

inline std::string bytes_field(int number, const std::string& inside)
{
    return wire_key(number, 2) + varint(inside.size()) + inside;
}

inline std::string group(int number, const std::string& inside)
{
    return wire_key(number, 3) + inside + wire_key(number, 4);
}

// `inside` within `levels` groups, or fields of bytes, of field 15.
inline std::string in_groups(int levels, std::string inside)
{
    for (int i = 0; i < levels; ++i) {
        inside = group(15, inside);
    }
    return inside;
}
inline std::string in_bytes(int levels, std::string inside)
{
    for (int i = 0; i < levels; ++i) {
        inside = bytes_field(15, inside);
    }
    return inside;
}

// `piece` repeated as often as it fits in `size` bytes.
inline std::string repeated(const std::string& piece, std::size_t size)
{
    std::string bytes;
    while (bytes.size() + piece.size() <= size) {
        bytes += piece;
    }
    return bytes;
}

} // namespace qm_test
