/*
 * Maps baud rates to termios speed constants and back through one table, and builds raw line
 * settings for a SerialConfig on top of the port's current settings.
 */
#include "morsk/internal/line_settings.h"

namespace morsk {
namespace internal {

namespace {

struct Rate
{
    uint32_t baud;
    speed_t speed;
};

// The rates the port offers; every other rate is taken as 9600.
constexpr Rate rates[] = {
    {300, B300},   {1200, B1200},   {1800, B1800},   {2400, B2400},   {4800, B4800},
    {9600, B9600}, {19200, B19200}, {38400, B38400}, {57600, B57600}, {115200, B115200},
};

} // namespace

speed_t speed_for(uint32_t baud)
{
    for (const Rate& rate : rates) {
        if (rate.baud == baud) {
            return rate.speed;
        }
    }
    // A rate outside the table, e.g. 250000, gives B9600.
    return B9600;
}

uint32_t baud_for(speed_t speed)
{
    for (const Rate& rate : rates) {
        if (rate.speed == speed) {
            return rate.baud;
        }
    }
    // 0 marks a speed that is not in the table.
    return 0;
}

namespace {

tcflag_t character_size(uint32_t databits)
{
    switch (databits) {
    case 7:
        return CS7;
    case 6:
        return CS6;
    case 5:
        return CS5;
    default:
        // Any count other than 5, 6 or 7, including 8 and 0, gives 8-bit characters.
        return CS8;
    }
}

} // namespace

termios line_settings(const termios& current, const SerialConfig& config)
{
    termios t = current;
    t.c_cflag |= CREAD | CLOCAL;
    switch (config.parity) {
    case Parity::odd:
        t.c_cflag |= PARENB | PARODD;
        break;
    case Parity::even:
        t.c_cflag |= PARENB;
        t.c_cflag &= ~PARODD;
        break;
    default:
        t.c_cflag &= ~PARENB;
        break;
    }
    if (config.stopbits == StopBits::two) {
        t.c_cflag |= CSTOPB;
    } else {
        t.c_cflag &= ~CSTOPB;
    }
    // The size is a multi-bit field, so it is cleared first; setting CS7 over an old CS8 would
    // otherwise keep the CS8 bits.
    t.c_cflag &= ~CSIZE;
    t.c_cflag |= character_size(config.databits);
    // Both RTS modes turn on CRTSCTS; every other flow-control value clears it.
    if (config.flowcontrol == FlowControl::rts_toggle || config.flowcontrol == FlowControl::rts_handshake) {
        t.c_cflag |= CRTSCTS;
    } else {
        t.c_cflag &= ~CRTSCTS;
    }
    // Clearing these flag words drops echo, line editing and all byte translation, so bytes pass
    // through unchanged.
    t.c_iflag = 0;
    t.c_oflag = 0;
    t.c_lflag = 0;
    t.c_cc[VMIN] = 0;
    // VMIN 0 with VTIME 10 (tenths of a second) makes a read return as soon as bytes arrive, or
    // empty after 1 s without any.
    t.c_cc[VTIME] = 10;
    const speed_t speed = speed_for(config.baud);
    cfsetispeed(&t, speed);
    cfsetospeed(&t, speed);
    return t;
}

} // namespace internal
} // namespace morsk
