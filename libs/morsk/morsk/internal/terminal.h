#pragma once

#include <string>

namespace morsk {
namespace internal {

// The device path of a port name: a name that does not begin with "/" is taken
// as a name under "/dev/tty" ("ACM0" is "/dev/ttyACM0"), unless it already
// begins with "tty" and goes on, when it is a name under "/dev/" ("ttyS0" is
// "/dev/ttyS0").
std::string device_path(const std::string& port);

// Opens a device for reading and writing, never as controlling terminal, and
// only when it is a terminal: anything that is not a character device (a
// regular file, a directory, a pipe, a disk) is not opened at all, and a
// character device that is not a terminal is closed again untouched. The open
// does not wait for a carrier; the descriptor it returns blocks. Returns the
// descriptor, or -1.
int open_terminal(const std::string& path);

} // namespace internal
} // namespace morsk
