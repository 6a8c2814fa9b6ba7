#pragma once
// Carries one fact from the web server's worker threads to the core service
// thread: something the loop reads has been changed and stored. Several
// raises before one take count as one change; nothing waits.

#include <mutex>

struct ChangeNotifier
{
    std::mutex mutex;
    bool changed = false;

    // Marks a change; the next take gives it.
    void raise()
    {
        std::lock_guard<std::mutex> lock(mutex);
        changed = true;
    }

    // True when a change was raised and not yet taken; leaves it for the take.
    bool raised()
    {
        std::lock_guard<std::mutex> lock(mutex);
        return changed;
    }

    // True when a change was raised since the last take; clears it.
    bool take()
    {
        std::lock_guard<std::mutex> lock(mutex);
        bool was_changed = changed;
        changed = false;
        return was_changed;
    }
};
