/*
 * Lists serial ports by running ls over the driver links under /sys/class/tty and handing each
 * output line to PortList; if the command cannot start, the names of a PortList that got no lines
 * are returned.
 */
#include "morsk/internal/port_list.h"
#include "morsk/serial_driver_linux.h"

#include <cstdio>
#include <memory>

namespace morsk {

namespace {

struct PipeCloser
{
    void operator()(FILE* pipe) const { pclose(pipe); }
};

} // namespace

std::vector<std::string> SerialDriverLinux::available_ports() const
{
    internal::PortList ports;
    std::unique_ptr<FILE, PipeCloser> pipe(popen("ls /sys/class/tty/*/device/driver", "r"));
    if (!pipe) {
        return ports.names();
    }
    char line[256];
    while (std::fgets(line, sizeof line, pipe.get())) {
        ports.add_line(line);
    }
    return ports.names();
}

} // namespace morsk
