#pragma once

#include "devices/kvrp2.h"
#include "devices/serial_driver.h"

#include <cstdint>
#include <memory>
#include <vector>

// What the device models share: one framed request/reply exchange and the
// conversion of the big-endian readings inside replies.

// Sends a frame to `address` and returns the reply packet when it decodes and
// carries the `expected` command (its address is not compared); null otherwise.
std::shared_ptr<kvrp2_pkt> exchange(const serial_driver& driver, unsigned baud, uint8_t address,
                                    uint8_t command, uint8_t expected, const std::vector<uint8_t>& data = {});

enum class data_size
{
    at_least,
    exactly,
};

// A read request (no data) whose reply must echo the command and carry
// `size` data bytes, at least or exactly; null otherwise.
std::shared_ptr<kvrp2_pkt> read_device(const serial_driver& driver, unsigned baud, uint8_t address,
                                       uint8_t command, size_t size, data_size rule = data_size::at_least);

// The big-endian 16-bit value at data[at], data[at + 1].
unsigned read_be16(const std::vector<uint8_t>& data, size_t at);

// Degrees Celsius of a raw temperature word.
double temperature_of(unsigned raw);
// Volts of a raw supply-voltage word.
double voltage_of(unsigned raw);

// Bit tests on one byte of a reply.
inline bool any_bit(uint8_t byte, uint8_t mask)
{
    return (byte & mask) != 0;
}
