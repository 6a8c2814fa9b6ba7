/*
 * Checks that PortList turns lines of a sysfs driver listing into port names with USB ports moved
 * ahead of the rest, and that the ports this machine's driver lists are non-empty names without a
 * slash.
 */
#include "morsk/internal/port_list.h"
#include "morsk/serial_driver.h"

#include <gtest/gtest.h>

namespace {

TEST(PortList, UsbPortsComeFirst)
{
    morsk::internal::PortList list;
    for (const char* line : {"/sys/class/tty/ttyS0/device/driver:", "bind", "serial8250", "",
                             "/sys/class/tty/ttyUSB0/device/driver:", "ttyUSB0",
                             "/sys/class/tty/ttyS1:", "/sys/class/tty/ttyACM0/device/driver:"}) {
        list.add_line(line);
    }
    // ttyS1 is named without device/driver and is left out, while ACM0 stays though nothing
    // follows its line.
    EXPECT_EQ(list.names(), (std::vector<std::string>{"USB0", "S0", "ACM0"}));
}

TEST(PortList, ListingThisMachineNeverFails)
{
    // Whatever ports there are, every name opens under /dev/tty.
    for (const auto& name : morsk::make_serial_driver(nullptr, tulvar::Seconds(1))->available_ports()) {
        EXPECT_FALSE(name.empty());
        EXPECT_EQ(name.find('/'), std::string::npos);
    }
}

} // namespace
