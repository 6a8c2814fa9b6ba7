#pragma once

#include <cstdint>
#include <string>

namespace morsk {

enum class Parity : uint32_t
{
    none = 0,
    odd = 1,
    even = 2,
};

enum class StopBits : uint32_t
{
    one = 0,
    two = 1,
};

enum class FlowControl : uint32_t
{
    none = 0,
    rts_enable = 1,
    rts_toggle = 2,
    rts_handshake = 3,
};

// The settings of one serial port.
struct SerialConfig
{
    std::string port; // a device path, or a name under "/dev/tty" (or "/dev/" for "tty...")
    uint32_t baud = 9600;
    uint32_t timeout = 0; // milliseconds
    uint32_t databits = 8;
    Parity parity = Parity::none;
    StopBits stopbits = StopBits::one;
    FlowControl flowcontrol = FlowControl::none;
};

} // namespace morsk
