#include "morsk/internal/terminal.h"

#include <fcntl.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>

namespace morsk {
namespace internal {

std::string device_path(const std::string& port)
{
    if (!port.empty() && port[0] == '/') {
        return port;
    }
    return "/dev/tty" + port;
}

int open_terminal(const std::string& path)
{
    int fd;
    do {
        fd = ::open(path.c_str(), O_RDWR | O_NOCTTY);
    } while (fd < 0 && errno == EINTR);
    if (fd < 0) {
        return -1;
    }
    termios t;
    if (tcgetattr(fd, &t) != 0) {
        ::close(fd);
        return -1;
    }
    return fd;
}

} // namespace internal
} // namespace morsk
