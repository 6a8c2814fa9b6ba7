/*
 * Renders a log record's metadata: the level letter, the local wall-clock time of its latest
 * occurrence to the millisecond, and the logging thread.
 */
#include "tulvar/log.h"

#include <cinttypes>
#include <cstdio>

namespace tulvar {
namespace {

// Indexes the letters by the enum value, so Extreme..Error map to 0..5; Off, or any value outside
// that range, gives '?'.
char level_letter(TraceLevel level)
{
    static const char letters[] = "XDVIWE";
    const auto index = static_cast<std::int32_t>(level);
    return index >= 0 && index < 6 ? letters[index] : '?';
}

} // namespace

LogTime log_clock_now()
{
    return std::chrono::time_point_cast<std::chrono::nanoseconds>(std::chrono::system_clock::now());
}

std::tm local_time(std::int64_t seconds)
{
    const std::time_t time = static_cast<std::time_t>(seconds);
    std::tm broken_down{};
    localtime_r(&time, &broken_down);
    return broken_down;
}

std::string LogItem::format_timestamp() const
{
    const std::int64_t nanoseconds = times.empty() ? 0 : times.back().time_since_epoch().count();
    // Milliseconds within the second: 1,234,567,890 ns gives 1234 - 1000 = 234 ms at second 1. A
    // record without times shows the epoch.
    const std::int64_t milliseconds = nanoseconds / 1000000 - (nanoseconds / 1000000000) * 1000;
    const std::tm time = local_time(nanoseconds / 1000000000);
    char buffer[64];
    std::snprintf(buffer, sizeof buffer, "%02d:%02d:%02d.%03d", time.tm_hour, time.tm_min, time.tm_sec,
                  static_cast<int>(milliseconds));
    return buffer;
}

std::string LogItem::meta_to_string() const
{
    char thread_id[48];
    if (thread == 0) {
        std::snprintf(thread_id, sizeof thread_id, "%s", "thread::id of a non-executing thread");
    } else {
        // Zero-padded to at least five digits, so thread 77 prints as 00077.
        std::snprintf(thread_id, sizeof thread_id, "%05" PRIu64, thread);
    }
    std::string meta;
    meta.reserve(32);
    meta += '[';
    meta += level_letter(level);
    meta += '|';
    meta += format_timestamp();
    meta += "|~";
    meta += thread_id;
    meta += "] ";
    return meta;
}

} // namespace tulvar
