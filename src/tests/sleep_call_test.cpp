#include "sleep_call.h"

#include <gtest/gtest.h>

#include <sys/syscall.h>
#include <unistd.h>

#include <cstdint>
#include <ctime>
#include <limits>

namespace {

using service_test::sleep_time_in;
using service_test::SystemCall;

// A relative clock_nanosleep whose request and left-over time are `time`.
SystemCall relative_sleep_on(const timespec& time)
{
    const auto address = reinterpret_cast<std::uintptr_t>(&time);
    return SystemCall{SYS_clock_nanosleep, {CLOCK_MONOTONIC, 0, address, address, 0, 0}};
}

// Where the request was, the memory of a thread that has left the call holds
// whatever came after it, here read from this process: only a time the
// kernel takes, which nanoseconds can hold, is a sleep.
TEST(SleepTimeIn, OnlyATimeTheKernelTakesIsASleep)
{
    constexpr long second = 1000000000;
    const struct
    {
        const char* name;
        timespec time;
        std::optional<std::chrono::nanoseconds> read;
    } cases[] = {
        {"five seconds", {5, 0}, std::chrono::seconds(5)},
        {"just under a second", {0, second - 1}, std::chrono::nanoseconds(second - 1)},
        {"a pointer in the seconds", {static_cast<time_t>(140526238015408), 0}, std::nullopt},
        {"the most seconds", {std::numeric_limits<time_t>::max(), 0}, std::nullopt},
        {"negative seconds", {-1, 0}, std::nullopt},
        {"a whole second of nanoseconds", {0, second}, std::nullopt},
        {"negative nanoseconds", {1, -1}, std::nullopt},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(sleep_time_in(getpid(), relative_sleep_on(c.time)), c.read) << c.name;
    }
}

} // namespace
