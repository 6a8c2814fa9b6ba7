#pragma once

#include <cstdint>
#include <string>
#include <vector>

// One request/reply exchange on the controller link per call. It moves raw
// bytes; the device models encode and decode the frames.
class serial_driver
{
public:
    virtual ~serial_driver() = default;
    // Port name or path, time-out handed to the port, and the number of
    // repeated attempts after the first; the next exchange uses them.
    virtual void init(const std::string& port, unsigned timeout_ms, unsigned retries) = 0;
    // Opens the port, writes the request, reads the reply (retrying when
    // nothing comes) and closes the port. Empty when the port cannot be opened
    // or nothing came back.
    virtual std::vector<uint8_t> send(const std::vector<uint8_t>& request, unsigned baud) const = 0;
    // Writes a request that gets no reply.
    virtual void broadcast(const std::vector<uint8_t>& request, unsigned baud) const = 0;
};
