#pragma once

#include <chrono>
#include <cstddef>
#include <string>

namespace morsk {
namespace testing {

// A pseudo-terminal pair for tests: the master end, the slave's device path,
// and one slave descriptor kept open so that a program opening and closing the
// slave never hangs up the line. Both ends are raw; the master does not block.
class PtyPair
{
public:
    PtyPair();
    ~PtyPair();
    PtyPair(const PtyPair&) = delete;
    PtyPair& operator=(const PtyPair&) = delete;

    // False when the pair could not be made (see error()).
    bool ok() const { return master_ >= 0 && slave_ >= 0; }
    const std::string& error() const { return error_; }

    int master() const { return master_; }
    // The descriptor held on the slave side; read its line settings, never
    // its data.
    int slave() const { return slave_; }
    const std::string& slave_path() const { return slave_path_; }

    // The input speed of the slave's line settings as a baud rate (0 when
    // unknown).
    unsigned slave_baud() const;

    // The bytes written at the master end that wait unread at the slave.
    size_t slave_unread() const;
    // The bytes written at the slave end that wait unread at the master.
    size_t master_unread() const;
    // Waits until at least `count` bytes wait unread at the slave; false when
    // they did not within `timeout`.
    bool wait_for_slave_unread(size_t count, std::chrono::milliseconds timeout) const;

private:
    int master_ = -1;
    int slave_ = -1;
    std::string slave_path_;
    std::string error_;
};

} // namespace testing
} // namespace morsk
