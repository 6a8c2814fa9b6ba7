// Controller-link frames: bytes that decode to a packet encode to the same
// bytes.
#include "devices/kvrp2.h"
#include "round_trip.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace {

// Lowercase hex of each byte, high nibble first, e.g. 0x3a gives "3a", so a broken frame prints
// readably in the report.
std::string hex(const std::vector<std::uint8_t>& bytes)
{
    static const char digits[] = "0123456789abcdef";
    std::string text;
    for (const std::uint8_t byte : bytes) {
        text += digits[byte >> 4];
        text += digits[byte & 15];
    }
    return text;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::vector<std::uint8_t> bytes(data, data + size);
    const auto packet = decode_pkt(bytes);
    // Bytes that do not decode are no failure; only frames that decode are checked.
    if (!packet)
        return 0;
    const std::vector<std::uint8_t> encoded = encode_pkt(packet);
    require_round_trip(encoded == bytes, "the decoded frame encodes to other bytes", hex(bytes),
                       hex(encoded));
    // The encoder that takes the packet and the one that takes its address, command and data must
    // give the same bytes.
    require_round_trip(encoded == encode_pkt(packet->address, packet->command, packet->data),
                       "the two encoders disagree", hex(encoded));
    return 0;
}
