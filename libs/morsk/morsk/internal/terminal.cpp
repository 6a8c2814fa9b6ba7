#include "morsk/internal/terminal.h"

#include <fcntl.h>
#include <sys/stat.h>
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
    // "ttyS0" is typed as the device's own name; "tty" alone is no port name.
    if (port.size() > 3 && port.compare(0, 3, "tty") == 0) {
        return "/dev/" + port;
    }
    return "/dev/tty" + port;
}

int open_terminal(const std::string& path)
{
    // A name with a NUL byte would open a shorter name than it says.
    if (path.find('\0') != std::string::npos) {
        return -1;
    }
    // Every terminal is a character device; nothing else is opened at all.
    struct stat info
    {
    };
    if (::stat(path.c_str(), &info) != 0 || !S_ISCHR(info.st_mode)) {
        return -1;
    }
    // Without O_NONBLOCK, opening a serial port whose line has no carrier
    // would wait for one.
    int fd;
    do {
        fd = ::open(path.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK);
    } while (fd < 0 && errno == EINTR);
    if (fd < 0) {
        return -1;
    }
    termios t;
    const int flags = fcntl(fd, F_GETFL);
    if (tcgetattr(fd, &t) != 0 || flags < 0 || fcntl(fd, F_SETFL, flags & ~O_NONBLOCK) != 0) {
        ::close(fd);
        return -1;
    }
    return fd;
}

} // namespace internal
} // namespace morsk
