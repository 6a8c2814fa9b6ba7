/*
 * Tests LogItem's defaults and its text forms. format_timestamp shows the last entry of times as
 * local hours, minutes, seconds and milliseconds. meta_to_string puts a level letter, that
 * timestamp and the thread number in brackets. local_time breaks seconds since the epoch down in
 * the process zone. Tests that depend on the zone pin TZ with FixedTimeZone, so results don't
 * depend on the machine's setting.
 */
#include "tulvar/log.h"

#include "fixed_time_zone.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <string>

namespace {

using tulvar::LogItem;
using tulvar::TraceLevel;

// An instant given as nanoseconds since the epoch.
tulvar::LogTime at(std::int64_t nanoseconds)
{
    return tulvar::LogTime(std::chrono::nanoseconds(nanoseconds));
}

constexpr std::int64_t kSecond = 1000000000;
// 09:05:03.042 on 2 January 1970 in UTC.
constexpr std::int64_t kNineOhFive = (86400 + 9 * 3600 + 5 * 60 + 3) * kSecond + 42 * 1000000 + 999;

// Builds a record whose times hold just the given instant; the other fields stay at their
// defaults.
LogItem record(TraceLevel level, std::uint64_t thread, std::int64_t nanoseconds, const std::string& text = "")
{
    LogItem item;
    item.level = level;
    item.thread = thread;
    item.times = {at(nanoseconds)};
    item.text = text;
    return item;
}

TEST(LogItem, DefaultRecordIsInfoWithTheCurrentTime)
{
    // Taken before construction, so the default time must be no earlier than this.
    const tulvar::LogTime before = tulvar::log_clock_now();
    const LogItem item;
    EXPECT_EQ(item.level, TraceLevel::Info);
    EXPECT_EQ(item.thread, 0u);
    EXPECT_EQ(item.line, 0);
    EXPECT_EQ(item.reserved, 0);
    ASSERT_EQ(item.times.size(), 1u);
    EXPECT_LE(before, item.times[0]);
}

TEST(LogItem, TimestampIsLocalTimeOfTheLastTime)
{
    struct Case
    {
        const char* zone;
        std::int64_t nanoseconds;
        const char* expected;
    };
    // 59.999999999 s shows .999, so milliseconds are cut, not rounded. TZ offsets follow POSIX,
    // where a minus means east. QMT-2 adds two hours, and QMT+5:30 takes 09:05 back to 03:35.
    const Case cases[] = {
        {"UTC", 5 * kSecond + 42100000, "00:00:05.042"},
        {"UTC", kNineOhFive, "09:05:03.042"},
        {"UTC", 59 * kSecond + 999999999, "00:00:59.999"},
        // Two hours east of UTC: the local clock, not UTC, is shown.
        {"QMT-2", 5 * kSecond + 42100000, "02:00:05.042"},
        {"QMT+5:30", kNineOhFive, "03:35:03.042"},
    };
    for (const Case& c : cases) {
        // Destroyed at the end of each iteration, which restores the previous TZ before the next
        // case.
        tulvar_test::FixedTimeZone zone(c.zone);
        LogItem item = record(TraceLevel::Info, 1, 0);
        // The first entry, the epoch, would read 00:00:00.000 in UTC, so a match shows the last
        // entry is used.
        item.times.push_back(at(c.nanoseconds)); // the last time counts
        EXPECT_EQ(item.format_timestamp(), c.expected) << c.zone << " " << c.nanoseconds;
    }
}

TEST(LogItem, MetaShowsLevelLetterTimeAndThread)
{
    tulvar_test::FixedTimeZone zone("UTC");
    struct Case
    {
        TraceLevel level;
        std::uint64_t thread;
        const char* expected;
    };
    // Threads below five digits are zero-padded to five, and larger ones print in full. Thread 0
    // prints the text shown instead of a number. Off, 7 and -1 all fall outside the lettered
    // levels and give '?'.
    const Case cases[] = {
        {TraceLevel::Info, 77, "[I|09:05:03.042|~00077] "},
        {TraceLevel::Extreme, 42, "[X|09:05:03.042|~00042] "},
        {TraceLevel::Debug, 123456, "[D|09:05:03.042|~123456] "},
        {TraceLevel::Verbose, 18446744073709551615u, "[V|09:05:03.042|~18446744073709551615] "},
        {TraceLevel::Warning, 1, "[W|09:05:03.042|~00001] "},
        {TraceLevel::Error, 99999, "[E|09:05:03.042|~99999] "},
        {TraceLevel::Off, 5, "[?|09:05:03.042|~00005] "},
        {static_cast<TraceLevel>(7), 5, "[?|09:05:03.042|~00005] "},
        {static_cast<TraceLevel>(-1), 5, "[?|09:05:03.042|~00005] "},
        {TraceLevel::Info, 0, "[I|09:05:03.042|~thread::id of a non-executing thread] "},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(record(c.level, c.thread, kNineOhFive).meta_to_string(), c.expected);
    }
}

TEST(LogItem, LocalTimeBreaksDownInTheProcessZone)
{
    tulvar_test::FixedTimeZone zone("QMT-1");
    // 86400 + 23:30 is 23:30 UTC on 2 January. One hour east under QMT-1, that becomes 00:30 on 3
    // January.
    const std::tm time = tulvar::local_time(86400 + 23 * 3600 + 30 * 60);
    EXPECT_EQ(time.tm_mday, 3);
    EXPECT_EQ(time.tm_hour, 0);
    EXPECT_EQ(time.tm_min, 30);
}

} // namespace
