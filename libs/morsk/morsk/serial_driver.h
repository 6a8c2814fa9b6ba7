#pragma once

#include "morsk/async_request.h"
#include "morsk/serial_config.h"

#include "tulvar/duration.h"
#include "tulvar/uri.h"

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace morsk {

// The size of a read buffer when none is asked for.
constexpr size_t default_read_size = 1500;

// How the blocking `read` and `write` wait for their transfer: they look
// whether it is done, pause, collect finished transfers and look again, and
// give it up (leaving it running) after `pauses` pauses. By default every
// 10 ms for 15 s.
struct TransferWait
{
    std::chrono::nanoseconds pause = std::chrono::milliseconds(10);
    int pauses = 1500;
};

// A byte transport that is opened, used and closed.
class Transport
{
public:
    virtual ~Transport() = default;
    // Opens with the settings the transport was made with.
    virtual bool open() = 0;
    virtual bool close() = 0;
    virtual bool is_open() const = 0;
    // The serial URI of the current settings; null before the first open
    // with settings when the transport was made without one.
    virtual std::shared_ptr<const tulvar::Uri> uri() const = 0;
    // Up to `count` bytes (default_read_size when 0); empty when nothing came.
    virtual std::vector<uint8_t> read(size_t count) = 0;
    // The number of bytes handed in once the transfer ended, 0 when it did not.
    virtual size_t write(const std::vector<uint8_t>& bytes) = 0;
    virtual tulvar::Duration timeout() const = 0;
};

// A serial port. Reads and writes are asynchronous transfers made, issued and
// collected by the driver; the blocking `read` and `write` poll one transfer
// as `transfer_wait` says (every 10 ms for 15 s unless changed).
class SerialDriver : public Transport
{
public:
    // Opens with the settings of the serial URI; false without one.
    bool open() override;
    // Throws std::logic_error when the port is not open.
    std::vector<uint8_t> read(size_t count) override;
    // Throws std::logic_error when the port is not open.
    size_t write(const std::vector<uint8_t>& bytes) override;

    // Opens and configures the port; a name that does not begin with "/" is a
    // name under "/dev/tty", or under "/dev/" when it begins with "tty"
    // ("ttyS0"). Only a terminal is accepted.
    virtual bool open(const std::string& port, uint32_t baud, uint32_t timeout_ms, uint32_t databits,
                      Parity parity, StopBits stopbits, FlowControl flowcontrol) = 0;
    // Modem lines; false when they cannot be read. The setters give 0 on
    // success, -1 when a control call fails.
    virtual bool cts() const = 0;
    virtual bool rts() const = 0;
    virtual int set_rts(bool raised) = 0;
    virtual bool dtr() const = 0;
    virtual int set_dtr(bool raised) = 0;

    // Starts a transfer; true when the platform accepted it.
    virtual bool issue(const std::shared_ptr<AsyncSerialRequest>& request) = 0;
    // A new transfer on the open port, kept by the driver until it is found
    // finished.
    virtual std::shared_ptr<AsyncSerialReadRequest> make_read() = 0;
    virtual std::shared_ptr<AsyncSerialWriteRequest> make_write() = 0;
    // Collects every transfer that has ended.
    virtual void update(unsigned flags) = 0;

    // The serial ports present, USB ports first, as names under "/dev/tty".
    virtual std::vector<std::string> available_ports() const = 0;

    // How the blocking `read` and `write` wait; the next transfer uses it.
    const TransferWait& transfer_wait() const { return wait_; }
    void set_transfer_wait(const TransferWait& wait) { wait_ = wait; }

private:
    // Polls until the transfer is done; false when it was given up.
    bool wait_for(const AsyncSerialRequest& request);

    TransferWait wait_;
};

// A new, closed driver for this platform holding the serial URI (which may be
// null) and the time-out.
std::shared_ptr<SerialDriver> make_serial_driver(const std::shared_ptr<const tulvar::Uri>& uri,
                                                 const tulvar::Duration& timeout);

} // namespace morsk
