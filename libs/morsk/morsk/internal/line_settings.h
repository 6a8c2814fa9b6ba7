#pragma once

#include "morsk/serial_config.h"

#include <termios.h>

namespace morsk {
namespace internal {

// The speed constant for a baud rate; rates the port does not offer give 9600.
speed_t speed_for(uint32_t baud);
// The baud rate of a speed constant that speed_for gives; 0 for any other.
uint32_t baud_for(speed_t speed);

// The line settings for `config`, built on the port's current settings: raw
// (no input, output or local processing), receiver on, modem status lines
// ignored, the character size, parity, stop bits and hardware flow control of
// `config`, and reads that return with whatever has arrived, or with nothing
// after 1 s of silence.
termios line_settings(const termios& current, const SerialConfig& config);

} // namespace internal
} // namespace morsk
