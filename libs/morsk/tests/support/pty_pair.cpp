#include "pty_pair.h"

#include "morsk/internal/line_settings.h"

#include <fcntl.h>
#include <stdlib.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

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
    if (tcgetattr(slave_, &t) != 0) {
        return 0;
    }
    return internal::baud_for(cfgetispeed(&t));
}

} // namespace testing
} // namespace morsk
