#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace morsk {

// One asynchronous transfer on an open serial port. The driver that makes it
// keeps it until it finds it finished.
class AsyncSerialRequest
{
public:
    virtual ~AsyncSerialRequest() = default;
    // Begins the transfer; true when the platform accepted it.
    virtual bool start() = 0;
    // True once the driver found the transfer finished.
    virtual bool done() const = 0;
};

class AsyncSerialReadRequest : public AsyncSerialRequest
{
public:
    // Sets the size of the read buffer; new bytes are zero.
    virtual void resize(size_t size) = 0;
    // A copy of the buffer: the bytes read once the transfer is done.
    virtual std::vector<uint8_t> data() const = 0;
};

class AsyncSerialWriteRequest : public AsyncSerialRequest
{
public:
    // Replaces the bytes to write.
    virtual void set_data(const std::vector<uint8_t>& bytes) = 0;
};

} // namespace morsk
