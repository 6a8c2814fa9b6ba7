/*
 * Implements the single request/reply step that every device model uses, plus fixed conversions of
 * raw reply words.
 */
#include "devices/device_exchange.h"

std::shared_ptr<kvrp2_pkt> exchange(const serial_driver& driver, unsigned baud, uint8_t address,
                                    uint8_t command, uint8_t expected, const std::vector<uint8_t>& data)
{
    auto reply = decode_pkt(driver.send(encode_pkt(address, command, data), baud));
    if (!reply || reply->command != expected) {
        return nullptr;
    }
    return reply;
}

std::shared_ptr<kvrp2_pkt> read_device(const serial_driver& driver, unsigned baud, uint8_t address,
                                       uint8_t command, size_t size, data_size rule)
{
    // A read expects its reply to echo its own command. Exactly rejects any other length, and
    // at_least rejects only shorter ones.
    auto reply = exchange(driver, baud, address, command, command);
    if (!reply) {
        return nullptr;
    }
    const size_t count = reply->data.size();
    const bool fits = rule == data_size::exactly ? count == size : count >= size;
    return fits ? reply : nullptr;
}

unsigned read_be16(const std::vector<uint8_t>& data, size_t at)
{
    // The caller keeps at + 1 inside data; bytes 0x01, 0x2C give 300.
    return (static_cast<unsigned>(data[at]) << 8) | data[at + 1];
}

double temperature_of(unsigned raw)
{
    // Raw 300 gives (750 - 424) / 6.25 = 52.16 degrees.
    return (raw * 2.5 - 424) / 6.25;
}

double voltage_of(unsigned raw)
{
    return raw * 2.5 * 0.011;
}
