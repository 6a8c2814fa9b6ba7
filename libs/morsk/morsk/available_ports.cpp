#include "morsk/serial_driver_linux.h"

#include "tulvar/text.h"

#include <cstdio>
#include <cstring>
#include <memory>

namespace morsk {

namespace {

struct PipeCloser
{
    void operator()(FILE* pipe) const { pclose(pipe); }
};

// The name after "/sys/class/tty/tty" up to the next "/", or empty.
std::string port_name(const char* line)
{
    static const char prefix[] = "/sys/class/tty/tty";
    const char* start = std::strstr(line, prefix);
    if (!start) {
        return {};
    }
    start += sizeof prefix - 1;
    const char* end = std::strchr(start, '/');
    if (!end) {
        return {};
    }
    return std::string(start, end);
}

} // namespace

std::vector<std::string> SerialDriverLinux::available_ports() const
{
    std::vector<std::string> ports;
    std::unique_ptr<FILE, PipeCloser> pipe(popen("ls /sys/class/tty/*/device/driver", "r"));
    if (!pipe) {
        return ports;
    }
    char line[256];
    while (std::fgets(line, sizeof line, pipe.get())) {
        const std::string name = port_name(line);
        if (name.empty()) {
            continue;
        }
        if (tulvar::starts_with(tulvar::to_lower(name), "usb")) {
            ports.insert(ports.begin(), name);
        } else {
            ports.push_back(name);
        }
    }
    return ports;
}

} // namespace morsk
