#pragma once

#include <string>

namespace morsk {
namespace internal {

// The device path of a port name: a name that does not begin with "/" is taken
// as a name under "/dev/tty" ("ACM0" is "/dev/ttyACM0").
std::string device_path(const std::string& port);

// Opens a device for reading and writing, never as controlling terminal, and
// only when it is a terminal: anything else (a regular file, a pipe, a disk)
// is closed again untouched. Returns the descriptor, or -1.
int open_terminal(const std::string& path);

} // namespace internal
} // namespace morsk
