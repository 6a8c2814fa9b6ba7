/*
 * Reads and changes single modem-line bits of an open port through the TIOCMGET and TIOCMSET
 * control calls.
 */
#include "morsk/internal/modem_lines.h"

#include <sys/ioctl.h>

namespace morsk {
namespace internal {

bool modem_line(int fd, int bit)
{
    int bits = 0;
    if (ioctl(fd, TIOCMGET, &bits) != 0) {
        return false;
    }
    return (bits & bit) != 0;
}

int set_modem_line(int fd, int bit, bool raised)
{
    int bits = 0;
    if (ioctl(fd, TIOCMGET, &bits) != 0) {
        return -1;
    }
    if (raised) {
        bits |= bit;
    } else {
        bits &= ~bit;
    }
    // Read-modify-write: the bits of the other lines are written back as they were read.
    return ioctl(fd, TIOCMSET, &bits) == 0 ? 0 : -1;
}

} // namespace internal
} // namespace morsk
