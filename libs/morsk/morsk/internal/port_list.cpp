/*
 * Builds an ordered list of port names from the lines of a driver listing, putting names that
 * begin with "usb" in any case at the front.
 */
#include "morsk/internal/port_list.h"

#include "tulvar/text.h"

namespace morsk {
namespace internal {

void PortList::add_line(const std::string& line)
{
    static const std::string prefix = "/sys/class/tty/tty";
    const size_t start = line.find(prefix);
    if (start == std::string::npos) {
        return;
    }
    const size_t name_start = start + prefix.size();
    const size_t end = line.find('/', name_start);
    if (end == std::string::npos) {
        return;
    }
    const std::string name = line.substr(name_start, end - name_start);
    if (tulvar::starts_with(tulvar::to_lower(name), "usb")) {
        // Each one goes to the very front, so later USB names come before earlier ones.
        names_.insert(names_.begin(), name);
    } else {
        names_.push_back(name);
    }
}

} // namespace internal
} // namespace morsk
