#pragma once

namespace morsk {
namespace internal {

// Modem-line bits (TIOCM_DTR, TIOCM_RTS, TIOCM_CTS) of an open port.

// True when the line is raised; false also when the lines cannot be read.
bool modem_line(int fd, int bit);
// Raises or lowers one line; 0 on success, -1 when a control call fails.
int set_modem_line(int fd, int bit, bool raised);

} // namespace internal
} // namespace morsk
