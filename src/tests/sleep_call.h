#pragma once
// The sleep a thread of another process stands in, as the kernel shows it:
// the system call and the time its request points at.

#include "qm_test/system_call.h"

#include <sys/types.h>

#include <chrono>
#include <optional>

namespace service_test {

using qm_test::system_call_of;
using qm_test::SystemCall;

// The time of the relative sleep that the call of a thread of `pid` is,
// read from the memory of `pid`; none for another call. Only a sleep that
// writes the time it has left over its request when it is cut short counts,
// as std::this_thread::sleep_for asks for one, so the time is the request
// or, once cut short, what is left of it. None either when what is read there
// is no such time: a thread that is not held still may have left the call,
// and the memory then holds whatever came after it.
std::optional<std::chrono::nanoseconds> sleep_time_in(pid_t pid, const SystemCall& call);

// The time of the relative sleep the thread `tid` of `pid` stands in, as
// sleep_time_in reads it; counted only when the thread stood in that same
// call both before and after the time was read, so that it was not read
// from memory the thread had already moved on from.
std::optional<std::chrono::nanoseconds> sleep_time_of(pid_t pid, pid_t tid);

} // namespace service_test
