#include "morsk/serial_driver_linux.h"

#include "morsk/internal/line_settings.h"
#include "morsk/internal/modem_lines.h"
#include "morsk/internal/terminal.h"
#include "morsk/serial_uri.h"

#include <aio.h>
#include <sys/ioctl.h>

namespace morsk {

namespace {

// Asynchronous I/O: at most 2 threads, 64 simultaneous requests expected,
// idle threads end after 15 s. The platform takes these only before its
// first transfer, so they are handed over once per process.
void start_async_io()
{
    static const bool started = [] {
        aioinit settings{};
        settings.aio_threads = 2;
        settings.aio_num = 64;
        settings.aio_idle_time = 15;
        aio_init(&settings);
        return true;
    }();
    (void)started;
}

// Closing waits for running transfers in at most this many rounds of at most
// this long each.
constexpr int close_rounds = 20;
constexpr std::chrono::milliseconds close_pause{500};

} // namespace

SerialDriverLinux::SerialDriverLinux(std::shared_ptr<const tulvar::Uri> uri, const tulvar::Duration& timeout)
    : uri_(std::move(uri)), timeout_(timeout)
{
}

SerialDriverLinux::~SerialDriverLinux()
{
    close();
}

bool SerialDriverLinux::open(const std::string& port, uint32_t baud, uint32_t timeout_ms, uint32_t databits,
                             Parity parity, StopBits stopbits, FlowControl flowcontrol)
{
    close();
    timeout_ = tulvar::Milliseconds(timeout_ms);
    uri_ = make_uri(port, baud, timeout_ms, databits, parity, stopbits, flowcontrol);
    start_async_io();
    if (port.empty()) {
        return false;
    }
    const int fd = internal::open_terminal(internal::device_path(port));
    if (fd < 0) {
        return false;
    }
    auto handle = std::make_shared<internal::PortHandle>(fd);
    tcgetattr(fd, &saved_);
    const SerialConfig config{port, baud, timeout_ms, databits, parity, stopbits, flowcontrol};
    const termios settings = internal::line_settings(saved_, config);
    tcflush(fd, TCIFLUSH);
    // A port that takes only part of the settings (a pseudo-terminal has no
    // modem lines) still carries the exchange.
    tcsetattr(fd, TCSANOW, &settings);
    fd_ = std::move(handle);
    if (flowcontrol == FlowControl::none) {
        set_dtr(false);
        set_rts(false);
    } else {
        set_dtr(true);
        if (flowcontrol == FlowControl::rts_enable) {
            set_rts(true);
        }
    }
    return true;
}

bool SerialDriverLinux::close()
{
    if (!fd_) {
        return true;
    }
    // A transfer must not outlive the port it was issued on: one left running
    // would later read from or write to whatever file reuses the descriptor.
    // Cancelled or not, a transfer keeps the descriptor open until it ends.
    pending_.cancel_and_wait(close_rounds, close_pause);
    tcsetattr(fd_->fd(), TCSANOW, &saved_);
    fd_.reset();
    return true;
}

bool SerialDriverLinux::modem_line(int bit) const
{
    return fd_ && internal::modem_line(fd_->fd(), bit);
}

int SerialDriverLinux::set_modem_line(int bit, bool raised)
{
    return fd_ ? internal::set_modem_line(fd_->fd(), bit, raised) : -1;
}

bool SerialDriverLinux::cts() const
{
    return modem_line(TIOCM_CTS);
}

bool SerialDriverLinux::rts() const
{
    return modem_line(TIOCM_RTS);
}

int SerialDriverLinux::set_rts(bool raised)
{
    return set_modem_line(TIOCM_RTS, raised);
}

bool SerialDriverLinux::dtr() const
{
    return modem_line(TIOCM_DTR);
}

int SerialDriverLinux::set_dtr(bool raised)
{
    return set_modem_line(TIOCM_DTR, raised);
}

bool SerialDriverLinux::issue(const std::shared_ptr<AsyncSerialRequest>& request)
{
    return request && request->start();
}

std::shared_ptr<AsyncSerialReadRequest> SerialDriverLinux::make_read()
{
    auto transfer = std::make_shared<internal::AsyncReadRequest>(fd_);
    transfer->resize(default_read_size);
    pending_.add(transfer);
    return transfer;
}

std::shared_ptr<AsyncSerialWriteRequest> SerialDriverLinux::make_write()
{
    auto transfer = std::make_shared<internal::AsyncWriteRequest>(fd_);
    pending_.add(transfer);
    return transfer;
}

void SerialDriverLinux::update(unsigned)
{
    pending_.update();
}

std::shared_ptr<SerialDriver> make_serial_driver(const std::shared_ptr<const tulvar::Uri>& uri,
                                                 const tulvar::Duration& timeout)
{
    return std::make_shared<SerialDriverLinux>(uri, timeout);
}

} // namespace morsk
