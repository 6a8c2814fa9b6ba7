#pragma once

#include "morsk/serial_config.h"

#include "tulvar/uri.h"

#include <memory>

namespace morsk {

// The serial URI of a port's settings:
//   rs232://%2fdev%2fttyACM0?baud=115200&databits=8&parity=none&stopbits=1&flowcontrol=none&timeout=PT1S
// The host, percent-decoded, is the port; every byte of the port but letters,
// digits, "-", ".", "_" and "~" is written percent-encoded. Null for a port
// with a NUL byte.
std::shared_ptr<const tulvar::Uri> make_uri(const SerialConfig& config);
std::shared_ptr<const tulvar::Uri> make_uri(const std::string& port, uint32_t baud, uint32_t timeout_ms,
                                            uint32_t databits, Parity parity, StopBits stopbits,
                                            FlowControl flowcontrol);

// The settings a serial URI gives; the time-out is `default_timeout_ms` unless
// the URI names one.
SerialConfig config_from_uri(const tulvar::Uri& uri, uint32_t default_timeout_ms);

} // namespace morsk
