#pragma once
// One thread of another process held still with ptrace while the process's
// other threads run on. PTRACE_SEIZE and PTRACE_INTERRUPT stop it without a
// signal; a sleep it stands in is cut short inside the kernel and, once the
// thread is let go, restarted for what is left of it up to its first end, so
// the thread does nothing it would not have done unfrozen, only later.

#include "sleep_call.h"

#include "qm_test/hang_guard.h"

#include <sys/types.h>

#include <chrono>
#include <memory>
#include <optional>

namespace service_test {

class FrozenThread
{
public:
    // Stops the thread `tid` of process `pid`.
    FrozenThread(pid_t pid, pid_t tid);
    // Lets it go on, with a signal that came for it first passed on.
    ~FrozenThread();
    FrozenThread(const FrozenThread&) = delete;
    FrozenThread& operator=(const FrozenThread&) = delete;

    // Whether the thread is held; not when tracing it was refused or it has
    // ended.
    bool traced() const { return seized_; }
    // Whether the thread stands inside a sleep of `wait` that it has not
    // finished, with more than half of it left. Its other sleeps must be
    // shorter than half of it.
    bool inside_wait(std::chrono::nanoseconds wait) const;

private:
    // The system call the thread stood in at the stop; on x86_64 only one
    // that the stop cut short, as its registers tell.
    std::optional<SystemCall> stopped_call() const;

    pid_t pid_;
    pid_t tid_;
    bool seized_ = false;
    bool interrupted_ = false;
    int signal_ = 0;
};

// Waits until a thread of `pid` sleeps in a wait of `wait` and freezes it
// there; null when none is frozen inside one within the bound, which only
// calls the wait hung.
std::unique_ptr<FrozenThread> freeze_inside_wait(pid_t pid, std::chrono::nanoseconds wait,
                                                 std::chrono::seconds bound = qm_test::kHangGuard);

} // namespace service_test
