#include "morsk/internal/terminal.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <fstream>
#include <sstream>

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

namespace {

// The whole text of a file; empty when it cannot be read.
std::string text_of(const char* path)
{
    std::ifstream file(path);
    std::ostringstream text;
    text << file.rdbuf();
    return file ? text.str() : std::string();
}

// The sysfs class of a character device is "tty".
bool in_tty_class(dev_t device)
{
    const std::string link =
        "/sys/dev/char/" + std::to_string(major(device)) + ":" + std::to_string(minor(device)) + "/subsystem";
    char target[256] = {};
    const ssize_t n = ::readlink(link.c_str(), target, sizeof target - 1);
    if (n <= 0) {
        return false;
    }
    const std::string subsystem(target, static_cast<size_t>(n));
    return subsystem.size() >= 4 && subsystem.compare(subsystem.size() - 4, 4, "/tty") == 0;
}

} // namespace

bool is_terminal_line(dev_t device, const std::string& drivers_table)
{
    // Each line: driver name, device name, major, minor or minor range, type.
    std::istringstream lines(drivers_table);
    for (std::string line; std::getline(lines, line);) {
        std::istringstream words(line);
        std::string name;
        std::string node;
        unsigned long device_major = 0;
        std::string minors;
        std::string type;
        if (!(words >> name >> node >> device_major >> minors >> type)) {
            continue;
        }
        if (type.compare(0, 6, "system") == 0 || type == "pty:master") {
            continue;
        }
        unsigned long first = 0;
        unsigned long last = 0;
        char dash = 0;
        std::istringstream range(minors);
        if (!(range >> first)) {
            continue;
        }
        last = (range >> dash >> last && dash == '-') ? last : first;
        if (major(device) == device_major && minor(device) >= first && minor(device) <= last) {
            return true;
        }
    }
    return false;
}

bool names_terminal_line(const std::string& path)
{
    // A name with a NUL byte would name a shorter path than it says.
    if (path.find('\0') != std::string::npos) {
        return false;
    }
    struct stat info
    {
    };
    if (::stat(path.c_str(), &info) != 0 || !S_ISCHR(info.st_mode)) {
        return false;
    }
    const std::string drivers = text_of("/proc/tty/drivers");
    if (drivers.empty()) {
        // Without the list, the tty class; the system's alias devices sit
        // at major 5 there.
        return major(info.st_rdev) != 5 && in_tty_class(info.st_rdev);
    }
    return is_terminal_line(info.st_rdev, drivers);
}

int open_terminal(const std::string& path)
{
    // Decided before opening: opening alone arms some devices.
    if (!names_terminal_line(path)) {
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
    // The name may have been pointed elsewhere since it was looked at: what
    // was opened must still be a terminal.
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
