#pragma once
// The sleep a thread of another process stands in, as the kernel shows it:
// the system call and the time its request points at.

#include <sys/types.h>

#include <array>
#include <chrono>
#include <cstdint>
#include <optional>

namespace service_test {

// A system call and its six arguments.
struct SystemCall
{
    long number = -1;
    std::array<std::uint64_t, 6> arguments{};
};

// The system call the thread `tid` stands in, from /proc/<tid>/syscall;
// none while it runs or stands outside any.
std::optional<SystemCall> system_call_of(pid_t tid);

// The time of the relative sleep that the call of a thread of `pid` is,
// read from the memory of `pid`; none for another call. Only a sleep that
// writes the time it has left over its request when it is cut short counts,
// as std::this_thread::sleep_for asks for one, so the time is the request
// or, once cut short, what is left of it. None either when what is read there
// is no such time: a thread that is not held still may have left the call,
// and the memory then holds whatever came after it.
std::optional<std::chrono::nanoseconds> sleep_time_in(pid_t pid, const SystemCall& call);

} // namespace service_test
