// Holding one thread at a known step while the test makes another thread
// try something, so that tests of what two threads do at once do not depend
// on chance.
#pragma once

#include "qm_test/hang_guard.h"
#include "qm_test/system_call.h"
#include "qm_test/wait_until.h"

#include <sys/syscall.h>
#include <sys/types.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <future>
#include <mutex>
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

    // Holds the calling thread as arrive_and_wait does when `armed` is set,
    // and clears it, so that of the threads that come only the first is held.
    void hold_if_armed(std::atomic<bool>& armed)
    {
        if (armed.exchange(false)) {
            arrive_and_wait();
        }
    }

    // Whether a thread arrived within the time; by default the wait ends
    // only when one arrives or the wait is taken to hang.
    bool wait_arrived(std::chrono::milliseconds within = kHangGuard)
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

// Counts the threads that reach a point, so that a test can wait until as
// many as it expects have come that far.
class Arrivals
{
public:
    void arrive()
    {
        std::lock_guard<std::mutex> lock(mutex_);
        ++count_;
        changed_.notify_all();
    }

    // Whether `count` arrivals came within the time; by default the wait ends
    // only when they came or the wait is taken to hang.
    bool wait_for(unsigned count, std::chrono::milliseconds within = kHangGuard)
    {
        std::unique_lock<std::mutex> lock(mutex_);
        return changed_.wait_for(lock, within, [this, count] { return count_ >= count; });
    }

private:
    std::mutex mutex_;
    std::condition_variable changed_;
    unsigned count_ = 0;
};

// Whether the thread sleeps in a futex wait: it waits for a lock or a
// condition.
inline bool waits_in_futex(pid_t thread)
{
    const auto call = system_call_of(thread);
    return call && call->number == SYS_futex;
}

// Waits until the thread sleeps in a futex wait or `done` is true, within
// the time (by default until the wait is taken to hang); true when either
// came. A thread that takes a lock another one holds ends in such a wait;
// one that does not take it goes on and is done.
template <typename Done>
bool wait_blocked_or_done(pid_t thread, Done done, std::chrono::milliseconds within = kHangGuard)
{
    return wait_until([&] { return done() || (thread != 0 && waits_in_futex(thread)); }, within);
}

// A thread of its own that makes one call, known by its thread id, so that
// a test can wait until the call waits for a lock that another thread holds,
// or has been made without waiting. The test lets any such lock go before
// the thread is joined: the destruction joins it.
class TryingThread
{
public:
    explicit TryingThread(std::function<void()> call)
        : thread_([this, call = std::move(call)] {
              id_.set_value(::gettid());
              call();
              done_ = true;
          }),
          id_of_thread_(id_.get_future().get())
    {
    }
    TryingThread(const TryingThread&) = delete;
    TryingThread& operator=(const TryingThread&) = delete;
    ~TryingThread() { join(); }

    // Whether, within the time, the call came to wait in a futex or was made;
    // by default the wait ends only when one of them came or it is taken to
    // hang.
    bool wait_blocked_or_done(std::chrono::milliseconds within = kHangGuard)
    {
        return qm_test::wait_blocked_or_done(
            id_of_thread_, [this] { return done(); }, within);
    }
    bool done() const { return done_; }
    void join()
    {
        if (thread_.joinable()) {
            thread_.join();
        }
    }

private:
    std::promise<pid_t> id_;
    std::atomic<bool> done_{false};
    std::thread thread_;
    pid_t id_of_thread_;
};

} // namespace qm_test
