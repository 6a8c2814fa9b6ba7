// Holding one thread at a known step while the test makes another thread
// try something, so that tests of what two threads do at once do not depend
// on chance.
#pragma once

#include <sys/syscall.h>
#include <sys/types.h>
#include <unistd.h>

#include <chrono>
#include <condition_variable>
#include <fstream>
#include <mutex>
#include <string>
#include <thread>

namespace qm_test {

// A step that the thread reaching it waits in until the test lets it go.
// Letting it go is also what the destruction does, so a test that ends
// early leaves no thread waiting.
class HeldStep
{
public:
    HeldStep() = default;
    HeldStep(const HeldStep&) = delete;
    HeldStep& operator=(const HeldStep&) = delete;
    ~HeldStep() { release(); }

    // Called by the thread to hold: says it has arrived, then waits until
    // released.
    void arrive_and_wait()
    {
        std::unique_lock<std::mutex> lock(mutex_);
        arrived_ = true;
        changed_.notify_all();
        changed_.wait(lock, [this] { return released_; });
    }

    // Whether a thread arrived within the time.
    bool wait_arrived(std::chrono::milliseconds within = std::chrono::seconds(20))
    {
        std::unique_lock<std::mutex> lock(mutex_);
        return changed_.wait_for(lock, within, [this] { return arrived_; });
    }

    void release()
    {
        std::lock_guard<std::mutex> lock(mutex_);
        released_ = true;
        changed_.notify_all();
    }

private:
    std::mutex mutex_;
    std::condition_variable changed_;
    bool arrived_ = false;
    bool released_ = false;
};

// Whether the thread sleeps in a futex wait: it waits for a lock or a
// condition.
inline bool waits_in_futex(pid_t thread)
{
    std::ifstream call("/proc/self/task/" + std::to_string(thread) + "/syscall");
    std::string number;
    return static_cast<bool>(call >> number) && number == std::to_string(SYS_futex);
}

// Waits until the thread sleeps in a futex wait or `done` is true, within
// the time; true when either came. A thread that takes a lock another one
// holds ends in such a wait; one that does not take it goes on and is done.
template <typename Done>
bool wait_blocked_or_done(pid_t thread, Done done,
                          std::chrono::milliseconds within = std::chrono::seconds(20))
{
    const auto until = std::chrono::steady_clock::now() + within;
    while (std::chrono::steady_clock::now() < until) {
        if (done() || (thread != 0 && waits_in_futex(thread))) {
            return true;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return false;
}

} // namespace qm_test
