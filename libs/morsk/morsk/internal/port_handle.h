#pragma once

namespace morsk {
namespace internal {

// The descriptor of an open port. The driver and every transfer issued on the
// port share it; the descriptor is closed when the last of them lets go, so its
// number is never handed to another file while the platform may still carry
// out a transfer on it.
class PortHandle
{
public:
    explicit PortHandle(int fd) : fd_(fd) {}
    ~PortHandle();
    PortHandle(const PortHandle&) = delete;
    PortHandle& operator=(const PortHandle&) = delete;

    int fd() const { return fd_; }

private:
    int fd_;
};

} // namespace internal
} // namespace morsk
