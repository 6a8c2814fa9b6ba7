#include "sleep_call.h"

#include <sys/syscall.h>
#include <sys/uio.h>

#include <ctime>

namespace service_test {

std::optional<std::chrono::nanoseconds> sleep_time_in(pid_t pid, const SystemCall& call)
{
    std::uint64_t request = 0;
    std::uint64_t left = 0;
    const auto& arguments = call.arguments;
    // clock_nanosleep(clock, flags, request, left), relative with no flags.
    if (call.number == SYS_clock_nanosleep && arguments[1] == 0) {
        request = arguments[2];
        left = arguments[3];
    }
#ifdef SYS_nanosleep
    // nanosleep(request, left)
    if (call.number == SYS_nanosleep) {
        request = arguments[0];
        left = arguments[1];
    }
#endif
    if (request == 0 || left != request) {
        return std::nullopt;
    }
    // Unless the thread is held still, it may have left the call by now and
    // its stack may hold anything where the request was: only a time the
    // kernel would have taken, and that nanoseconds can hold, is a request.
    timespec time{};
    iovec into{&time, sizeof time};
    iovec from{reinterpret_cast<void*>(request), sizeof time};
    if (process_vm_readv(pid, &into, 1, &from, 1, 0) != static_cast<ssize_t>(sizeof time)) {
        return std::nullopt;
    }
    constexpr auto second = std::chrono::nanoseconds(std::chrono::seconds(1)).count();
    constexpr auto most_seconds = std::chrono::nanoseconds::max().count() / second - 1;
    if (time.tv_sec < 0 || time.tv_sec > most_seconds || time.tv_nsec < 0 || time.tv_nsec >= second) {
        return std::nullopt;
    }
    return std::chrono::seconds(time.tv_sec) + std::chrono::nanoseconds(time.tv_nsec);
}

std::optional<std::chrono::nanoseconds> sleep_time_of(pid_t pid, pid_t tid)
{
    const auto before = system_call_of(tid);
    if (!before) {
        return std::nullopt;
    }
    const auto time = sleep_time_in(pid, *before);
    const auto after = system_call_of(tid);
    if (!after || after->number != before->number || after->arguments != before->arguments) {
        return std::nullopt;
    }
    return time;
}

} // namespace service_test
