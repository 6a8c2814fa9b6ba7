#pragma once

#include "devices/give_way.h"
#include "devices/serial_driver.h"

#include "morsk/serial_driver.h"

#include <cstdint>
#include <memory>
#include <vector>

// The exchange driver on a serial port of the serial-port library. The port
// is opened at the start of each exchange and closed at its end. When the
// environment variable "PRINTBYTES" is set, every request sent and every reply
// read is logged as a hex dump at Debug.
//
// An exchange that gets no reply gives way early, between attempts, once
// `way` asks it to (the service stops, or a change waits to be taken):
// however many retries are set, it then ends after the attempt under way and
// notes there that it was cut short. Every exchange clears that note as it
// begins, so the note is always of the last exchange. The attempts it made
// are kept there too: when the same request is sent again at the same speed,
// whatever was sent in between, it goes on from there, so a silent device
// counts as silent after as many attempts in all as the settings say,
// however often its exchange gives way. New port settings start every
// exchange afresh.
class serial_driver_impl : public serial_driver
{
public:
    explicit serial_driver_impl(std::shared_ptr<morsk::SerialDriver> driver,
                                std::shared_ptr<give_way> way = nullptr);

    void init(const std::string& port, unsigned timeout_ms, unsigned retries) override;
    std::vector<uint8_t> send(const std::vector<uint8_t>& request, unsigned baud) const override;
    void broadcast(const std::vector<uint8_t>& request, unsigned baud) const override;

private:
    // Opens the port for one exchange; logs and returns false when it cannot.
    bool open_port(unsigned baud) const;

    std::string port_;
    uint32_t timeout_ms_ = 0;
    uint32_t retries_ = 0;
    std::shared_ptr<morsk::SerialDriver> driver_;
    std::shared_ptr<give_way> way_;
};

// "TX" or "RX", ": " and each byte in lower-case hexadecimal with "0x" (a zero
// byte as "0"), each followed by a space.
std::string hex_dump(const char* direction, const std::vector<uint8_t>& bytes);
