#pragma once

#include <string>
#include <vector>

namespace morsk {
namespace internal {

// Collects port names from the lines of a listing of
// /sys/class/tty/*/device/driver: in a line that holds "/sys/class/tty/tty",
// the text after it up to the next "/". USB ports go to the front.
class PortList
{
public:
    void add_line(const std::string& line);
    const std::vector<std::string>& names() const { return names_; }

private:
    std::vector<std::string> names_;
};

} // namespace internal
} // namespace morsk
