#pragma once

#include <string>

#include <sys/types.h>

namespace morsk {
namespace internal {

// The device path of a port name: a name that does not begin with "/" is taken
// as a name under "/dev/tty" ("ACM0" is "/dev/ttyACM0"), unless it already
// begins with "tty" and goes on, when it is a name under "/dev/" ("ttyS0" is
// "/dev/ttyS0").
std::string device_path(const std::string& port);

// Whether the character device with this device number is a terminal line:
// its number falls in the range of a terminal driver listed in the kernel's
// `drivers_table` (the text of /proc/tty/drivers). The system's alias devices
// (/dev/tty, /dev/console, /dev/ptmx, /dev/tty0) and pseudo-terminal masters
// are not lines and do not count.
bool is_terminal_line(dev_t device, const std::string& drivers_table);

// Whether the path names a terminal line, decided from its device number
// alone without opening it. When the kernel's list of terminal drivers
// cannot be read, a device of the tty class in /sys/dev/char counts.
bool names_terminal_line(const std::string& path);

// Opens a device for reading and writing, never as controlling terminal, and
// only when it is a terminal line: anything else (a regular file, a pipe, a
// disk, /dev/null, a watchdog) is not opened at all, since opening alone
// arms some devices. The open does not wait for a carrier; the descriptor it
// returns blocks. Returns the descriptor, or -1.
int open_terminal(const std::string& path);

} // namespace internal
} // namespace morsk
