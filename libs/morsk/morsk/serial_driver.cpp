/*
 * Implements the generic open from the serial URI and the blocking read and write, each making one
 * transfer, issuing it and polling it through wait_for.
 */
#include "morsk/serial_driver.h"

#include "morsk/serial_uri.h"

#include <stdexcept>
#include <thread>

namespace morsk {

bool SerialDriver::open()
{
    const auto settings = uri();
    if (!settings) {
        return false;
    }
    const SerialConfig c = config_from_uri(*settings, static_cast<uint32_t>(timeout().to_milliseconds()));
    return open(c.port, c.baud, c.timeout, c.databits, c.parity, c.stopbits, c.flowcontrol);
}

bool SerialDriver::wait_for(const AsyncSerialRequest& request)
{
    // With the defaults, 1500 pauses of 10 ms: done is checked 1501 times, the last right after
    // the final collection.
    for (int pauses = 0;; ++pauses) {
        if (request.done()) {
            return true;
        }
        if (pauses >= wait_.pauses) {
            return false;
        }
        // sleep_for resumes after a signal with the time left.
        std::this_thread::sleep_for(wait_.pause);
        update(0);
    }
}

std::vector<uint8_t> SerialDriver::read(size_t count)
{
    if (!is_open()) {
        throw std::logic_error("serial port must be opened before reading");
    }
    auto request = make_read();
    request->resize(count == 0 ? default_read_size : count);
    issue(request);
    if (!wait_for(*request)) {
        // A read given up stays running in the driver's list; whatever it receives later is not
        // returned here.
        return {};
    }
    return request->data();
}

size_t SerialDriver::write(const std::vector<uint8_t>& bytes)
{
    if (!is_open()) {
        throw std::logic_error("serial port must be opened before writing");
    }
    auto request = make_write();
    request->set_data(bytes);
    issue(request);
    // Reports the whole length once done; the transfer's own byte count is not consulted.
    return wait_for(*request) ? bytes.size() : 0;
}

} // namespace morsk
