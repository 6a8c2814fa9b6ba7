#pragma once
// A bounded wait for what other threads or processes do.

#include "qm_test/hang_guard.h"

#include <chrono>
#include <functional>
#include <thread>

namespace qm_test {

// Polls the condition, pausing between looks, until it holds or the bound
// has passed. The bound only calls a wait hung: what is awaited may take as
// long as a slow machine makes it take.
inline bool wait_until(const std::function<bool()>& condition, std::chrono::milliseconds bound = kHangGuard,
                       std::chrono::milliseconds pause = std::chrono::milliseconds(2))
{
    const auto deadline = std::chrono::steady_clock::now() + bound;
    while (!condition()) {
        if (std::chrono::steady_clock::now() > deadline) {
            return false;
        }
        std::this_thread::sleep_for(pause);
    }
    return true;
}

} // namespace qm_test
