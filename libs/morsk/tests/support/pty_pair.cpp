/*
 * Opens a pseudo-terminal master, unlocks it and opens its slave by path, then makes both ends
 * raw. A failing step records errno's text in error_ and stops, leaving later descriptors at -1.
 * Unread counts come from FIONREAD, and wait_for_slave_unread polls the slave's count each
 * millisecond until a deadline.
 */
#include "pty_pair.h"

#include "morsk/internal/line_settings.h"

#include <fcntl.h>
#include <stdlib.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <thread>

namespace morsk {
namespace testing {

namespace {

void make_raw(int fd)
{
    termios t;
    if (tcgetattr(fd, &t) == 0) {
        cfmakeraw(&t);
        tcsetattr(fd, TCSANOW, &t);
    }
}

} // namespace

PtyPair::PtyPair()
{
    master_ = posix_openpt(O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (master_ < 0) {
        error_ = std::string("posix_openpt: ") + std::strerror(errno);
        return;
    }
    char name[128];
    // grantpt and unlockpt must succeed before the slave can be opened; the short-circuit stops at
    // the first failing call, so errno still names that call.
    if (grantpt(master_) != 0 || unlockpt(master_) != 0 || ptsname_r(master_, name, sizeof name) != 0) {
        error_ = std::string("pseudo-terminal set-up: ") + std::strerror(errno);
        return;
    }
    slave_path_ = name;
    slave_ = ::open(name, O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (slave_ < 0) {
        error_ = "open " + slave_path_ + ": " + std::strerror(errno);
        return;
    }
    make_raw(master_);
    make_raw(slave_);
}

PtyPair::~PtyPair()
{
    if (slave_ >= 0) {
        ::close(slave_);
    }
    if (master_ >= 0) {
        ::close(master_);
    }
}

unsigned PtyPair::slave_baud() const
{
    termios t;
    // A failed query, such as on descriptor -1 after a failed set-up, gives 0.
    if (tcgetattr(slave_, &t) != 0) {
        return 0;
    }
    return internal::baud_for(cfgetispeed(&t));
}

namespace {

// The bytes that wait to be read at the end `fd`.
size_t unread_at(int fd)
{
    int count = 0;
    // A failing ioctl reads as 0 bytes, so a wait on it runs to its deadline.
    if (ioctl(fd, FIONREAD, &count) != 0) {
        return 0;
    }
    return static_cast<size_t>(count);
}

} // namespace

size_t PtyPair::slave_unread() const
{
    return unread_at(slave_);
}

size_t PtyPair::master_unread() const
{
    return unread_at(master_);
}

bool PtyPair::wait_for_slave_unread(size_t count, std::chrono::milliseconds timeout) const
{
    // Bytes written at the master end reach the slave's input a moment later.
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    while (slave_unread() < count) {
        if (std::chrono::steady_clock::now() >= deadline) {
            return false;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
}

} // namespace testing
} // namespace morsk
