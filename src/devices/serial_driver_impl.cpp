#include "devices/serial_driver_impl.h"

#include "tulvar/log.h"

#include <cstdio>
#include <cstdlib>

namespace {

// The most a reply may hold.
constexpr size_t reply_limit = 1500;

// Whether an exchange's bytes are logged; asked once per exchange.
bool dump_wanted()
{
    return std::getenv("PRINTBYTES") != nullptr;
}

} // namespace

std::string hex_dump(const char* direction, const std::vector<uint8_t>& bytes)
{
    std::string text = std::string(direction) + ": ";
    char byte_text[8];
    for (uint8_t b : bytes) {
        if (b == 0) {
            text += "0 ";
        } else {
            std::snprintf(byte_text, sizeof byte_text, "0x%x ", b);
            text += byte_text;
        }
    }
    return text;
}

serial_driver_impl::serial_driver_impl(std::shared_ptr<morsk::SerialDriver> driver,
                                       std::shared_ptr<give_way> way)
    : driver_(std::move(driver)), way_(std::move(way))
{
}

void serial_driver_impl::init(const std::string& port, unsigned timeout_ms, unsigned retries)
{
    if (way_ && (port != port_ || timeout_ms != timeout_ms_ || retries != retries_)) {
        way_->forget_kept_attempts();
    }
    port_ = port;
    timeout_ms_ = timeout_ms;
    retries_ = retries;
}

bool serial_driver_impl::open_port(unsigned baud) const
{
    driver_->open(port_, baud, timeout_ms_, 8, morsk::Parity::none, morsk::StopBits::one,
                  morsk::FlowControl::none);
    if (!driver_->is_open()) {
        tulvar::Log(tulvar::TraceLevel::Error) << "unable to open serial port " << port_;
        return false;
    }
    return true;
}

std::vector<uint8_t> serial_driver_impl::send(const std::vector<uint8_t>& request, unsigned baud) const
{
    if (way_) {
        way_->exchange_begins();
    }
    if (!open_port(baud)) {
        return {};
    }
    const bool dump = dump_wanted();
    std::vector<uint8_t> reply;
    // Counted wider than `retries_`, so that the largest setting still ends.
    uint64_t attempt = way_ ? way_->take_kept_attempts(request, baud) : 0;
    for (; attempt <= retries_; ++attempt) {
        if (dump) {
            tulvar::Log(tulvar::TraceLevel::Debug) << hex_dump("TX", request);
        }
        driver_->write(request);
        reply = driver_->read(reply_limit);
        if (!reply.empty()) {
            if (dump) {
                tulvar::Log(tulvar::TraceLevel::Debug) << hex_dump("RX", reply);
            }
            break;
        }
        tulvar::Log(tulvar::TraceLevel::Debug) << "timed out waiting for response";
        tulvar::Log(tulvar::TraceLevel::Debug) << "retry sending request";
        // Each attempt is one real question to the device; no further one is
        // asked once the exchange is to give way. After the last one there is
        // nothing left to go on with.
        if (attempt < retries_ && way_ && way_->asked()) {
            way_->keep_attempts(request, baud, attempt + 1);
            way_->note_cut_short();
            break;
        }
    }
    if (reply.empty()) {
        tulvar::Log(tulvar::TraceLevel::Error) << "failed to receive response";
    }
    driver_->close();
    return reply;
}

void serial_driver_impl::broadcast(const std::vector<uint8_t>& request, unsigned baud) const
{
    if (!open_port(baud)) {
        return;
    }
    driver_->write(request);
    driver_->close();
}
