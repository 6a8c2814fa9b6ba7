#include "frozen_thread.h"

#include "qm_test/wait_until.h"

#include <gtest/gtest.h>

#include <sys/ptrace.h>
#include <sys/user.h>
#include <sys/wait.h>

#include <cerrno>
#include <cstdint>
#include <cstring>
#include <vector>

namespace service_test {

using qm_test::threads_of;

FrozenThread::FrozenThread(pid_t pid, pid_t tid) : pid_(pid), tid_(tid)
{
    seized_ = ptrace(PTRACE_SEIZE, tid, nullptr, nullptr) == 0;
    if (!seized_) {
        ADD_FAILURE() << "cannot trace thread " << tid << ": " << std::strerror(errno);
        return;
    }
    if (ptrace(PTRACE_INTERRUPT, tid, nullptr, nullptr) != 0) {
        return;
    }
    int status = 0;
    pid_t stopped = -1;
    while ((stopped = waitpid(tid, &status, __WALL)) < 0 && errno == EINTR) {
    }
    if (stopped != tid || !WIFSTOPPED(status)) {
        // The thread has ended: there is nothing to let go.
        seized_ = false;
        return;
    }
    // The stop of the interrupt, or first one for a signal that came for the
    // thread, which it is given when it goes on.
    interrupted_ = status >> 16 == PTRACE_EVENT_STOP;
    if (!interrupted_) {
        signal_ = WSTOPSIG(status);
    }
}

FrozenThread::~FrozenThread()
{
    if (seized_) {
        ptrace(PTRACE_DETACH, tid_, nullptr, reinterpret_cast<void*>(static_cast<std::intptr_t>(signal_)));
    }
}

#if defined(__x86_64__)
// The call from the registers: orig_rax holds its number, and rax holds
// -ERESTART_RESTARTBLOCK (516, a value the kernel keeps to itself) while the
// stop has cut it short, to be restarted once the thread goes on.
std::optional<SystemCall> FrozenThread::stopped_call() const
{
    constexpr unsigned long long restart_block = 516;
    user_regs_struct registers{};
    if (ptrace(PTRACE_GETREGS, tid_, nullptr, &registers) != 0 || registers.rax != -restart_block) {
        return std::nullopt;
    }
    return SystemCall{
        static_cast<long>(registers.orig_rax),
        {registers.rdi, registers.rsi, registers.rdx, registers.r10, registers.r8, registers.r9}};
}
#else
// The call as /proc shows it at the stop; that the stop cut it short shows
// in the time it holds (see inside_wait), as long as no signal handler has
// cut the wait short before.
std::optional<SystemCall> FrozenThread::stopped_call() const
{
    return system_call_of(tid_);
}
#endif

bool FrozenThread::inside_wait(std::chrono::nanoseconds wait) const
{
    const auto call = interrupted_ ? stopped_call() : std::nullopt;
    if (!call) {
        return false;
    }
    const auto time = sleep_time_in(pid_, *call);
    // Less than the whole wait: the kernel has written what is left over the
    // request, as it does only for a sleep cut short (a wait that has ended
    // holds its request whole). More than half of it: the sleep was at least
    // that long, so it is a wait of `wait`.
    return time > wait / 2 && time < wait;
}

std::unique_ptr<FrozenThread> freeze_inside_wait(pid_t pid, std::chrono::nanoseconds wait,
                                                 std::chrono::seconds bound)
{
    std::unique_ptr<FrozenThread> frozen;
    qm_test::wait_until(
        [&] {
            for (const pid_t tid : threads_of(pid)) {
                // A wait just begun holds its whole time.
                const auto call = system_call_of(tid);
                if (!call || sleep_time_in(pid, *call) != wait) {
                    continue;
                }
                frozen = std::make_unique<FrozenThread>(pid, tid);
                if (frozen->inside_wait(wait)) {
                    return true;
                }
                // Not traced (refused, or the thread has ended): no wait will
                // be frozen. Stopped after the wait or late in it: let go, to
                // be frozen inside a later one.
                const bool traced = frozen->traced();
                frozen.reset();
                if (!traced) {
                    return true;
                }
            }
            return false;
        },
        bound, std::chrono::milliseconds(20));
    return frozen;
}

} // namespace service_test
