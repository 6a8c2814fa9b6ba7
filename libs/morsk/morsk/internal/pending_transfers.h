#pragma once

#include "morsk/internal/async_transfer.h"

#include <chrono>
#include <list>
#include <memory>
#include <mutex>

namespace morsk {
namespace internal {

// The transfers a driver has made and not yet found finished. Holding them
// here keeps their buffers and control blocks alive while the platform may
// still use them.
class PendingTransfers
{
public:
    PendingTransfers() = default;
    // Transfers still running are handed over to a process-wide list that later
    // collections empty; their memory is never freed under the platform.
    ~PendingTransfers();
    PendingTransfers(const PendingTransfers&) = delete;
    PendingTransfers& operator=(const PendingTransfers&) = delete;

    void add(std::shared_ptr<AsyncSerialRequestBase> transfer);

    // Completes and removes every issued transfer that has ended; also collects
    // the process-wide list of transfers left behind by destroyed drivers.
    void update();

    bool empty() const;
    // True while an issued transfer has not been found finished.
    bool any_running() const;

    // Asks the platform to cancel every issued transfer, then collects them
    // until none is running, waiting at most `rounds` times `pause` for
    // completions. True when none is left running.
    bool cancel_and_wait(int rounds, std::chrono::milliseconds pause);

private:
    void collect();
    void wait_for_any(std::chrono::milliseconds pause);

    mutable std::mutex mutex_;
    std::list<std::shared_ptr<AsyncSerialRequestBase>> pending_;
};

} // namespace internal
} // namespace morsk
