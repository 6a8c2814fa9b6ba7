#pragma once

#include "morsk/internal/pending_transfers.h"
#include "morsk/internal/port_handle.h"
#include "morsk/serial_driver.h"

#include <termios.h>

#include <memory>

namespace morsk {

// The serial driver on Linux: termios line settings, modem lines through
// ioctl, and transfers over POSIX asynchronous I/O.
class SerialDriverLinux : public SerialDriver
{
public:
    SerialDriverLinux(std::shared_ptr<const tulvar::Uri> uri, const tulvar::Duration& timeout);
    // Closes the port as `close` does; transfers still running then are kept
    // alive until they end.
    ~SerialDriverLinux() override;

    using SerialDriver::open;
    // Waits for outstanding transfers (cancelling them first), restores the
    // line settings the port had when it was opened and closes it.
    bool close() override;
    bool is_open() const override { return fd_ != nullptr; }
    std::shared_ptr<const tulvar::Uri> uri() const override { return uri_; }
    tulvar::Duration timeout() const override { return timeout_; }

    bool open(const std::string& port, uint32_t baud, uint32_t timeout_ms, uint32_t databits, Parity parity,
              StopBits stopbits, FlowControl flowcontrol) override;
    bool cts() const override;
    bool rts() const override;
    int set_rts(bool raised) override;
    bool dtr() const override;
    int set_dtr(bool raised) override;

    bool issue(const std::shared_ptr<AsyncSerialRequest>& request) override;
    std::shared_ptr<AsyncSerialReadRequest> make_read() override;
    std::shared_ptr<AsyncSerialWriteRequest> make_write() override;
    void update(unsigned flags) override;

    std::vector<std::string> available_ports() const override;

private:
    bool modem_line(int bit) const;
    int set_modem_line(int bit, bool raised);

    std::shared_ptr<const tulvar::Uri> uri_;
    tulvar::Duration timeout_;
    std::shared_ptr<internal::PortHandle> fd_;
    termios saved_{};
    internal::PendingTransfers pending_;
};

} // namespace morsk
