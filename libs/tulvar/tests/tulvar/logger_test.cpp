/*
 * Tests the Logger object on its own, without installing it. The tests cover coalescing of
 * repeated records, the bounded history and its etag counter, the filter applied by write, reading
 * by index and by time, saving the history as text, and adding and removing sinks. record() sets
 * times in whole seconds, so they compare exactly. The fixture's make() creates a Tests logger,
 * initialises it, which empties its sinks, and only then adds the capturing sink.
 */
#include "tulvar/logger.h"

#include "fixed_time_zone.h"
#include "qm_test/log_capture.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <memory>
#include <sstream>
#include <streambuf>
#include <string>
#include <vector>

namespace {

using qm_test::CaptureLog;
using tulvar::LogItem;
using tulvar::LogTime;
using tulvar::TraceLevel;

LogTime second(int s)
{
    // A time s seconds after the epoch.
    return LogTime(std::chrono::seconds(s));
}

LogItem record(const std::string& text, int at_second = 1, TraceLevel level = TraceLevel::Info,
               std::uint64_t thread = 77)
{
    LogItem item;
    item.level = level;
    item.text = text;
    item.thread = thread;
    item.times = {second(at_second)};
    return item;
}

std::vector<std::string> texts(const std::vector<LogItem>& items)
{
    std::vector<std::string> result;
    for (const LogItem& item : items) {
        result.push_back(item.text);
    }
    return result;
}

// A logger of the Tests kind (no standard sinks) with a capturing sink.
class Logger : public ::testing::Test
{
protected:
    std::shared_ptr<tulvar::Logger> make(std::uint64_t history)
    {
        auto logger = tulvar::make_logger("unit", tulvar::Facility::Tests, history);
        logger->initialize();
        logger->add_log(sink_);
        return logger;
    }

    std::shared_ptr<CaptureLog> sink_ = std::make_shared<CaptureLog>();
};

TEST_F(Logger, RepeatedMessageOfOneThreadAndLevelCoalesces)
{
    auto logger = make(2048);
    logger->write(record("again", 1));
    logger->write(record("again", 2));
    logger->write(record("again", 3));
    ASSERT_EQ(logger->size(), 1u);
    // One thread writing the same level and text gives a single history entry, with each write's
    // time appended to it.
    EXPECT_EQ(logger->read(std::size_t{0}).times, (std::vector<LogTime>{second(1), second(2), second(3)}));
    // etag counts writes, not entries.
    EXPECT_EQ(logger->etag(), 3u);
    // Every repeat still reaches the sinks.
    EXPECT_EQ(sink_->items().size(), 3u);

    logger->write(record("again", 4, TraceLevel::Info, 78));    // another thread
    logger->write(record("again", 5, TraceLevel::Warning, 78)); // another level
    logger->write(record("other", 6, TraceLevel::Warning, 78));
    logger->write(record("again", 7, TraceLevel::Warning, 78)); // only the newest record is compared
    // A different thread or a different level starts a new entry. The last "again" does too,
    // because the newest entry at that point is "other".
    EXPECT_EQ(texts(logger->read()), (std::vector<std::string>{"again", "again", "again", "other", "again"}));
    EXPECT_EQ(logger->etag(), 7u);
}

TEST_F(Logger, HistoryKeepsTheNewest2048Records)
{
    auto logger = make(2048);
    for (int i = 1; i <= 2049; ++i) {
        // 2049 writes into 2048 places push out m1, and index 0 is the oldest record.
        logger->write(record("m" + std::to_string(i)));
    }
    EXPECT_EQ(logger->size(), 2048u);
    EXPECT_EQ(logger->max_size(), 2048u);
    EXPECT_EQ(logger->read(std::size_t{0}).text, "m2");
    EXPECT_EQ(logger->read(std::size_t{2047}).text, "m2049");
    EXPECT_EQ(logger->etag(), 2049u);
}

TEST_F(Logger, RepeatsKeepTheFirstAndTheMostRecentTimes)
{
    auto logger = make(8);
    // With K = kMaxTimesPerRecord, the record keeps the first time plus the newest K − 1. Those
    // are repeats − K + 2 up to repeats, so times[1] is 12 whatever K is.
    const int repeats = static_cast<int>(tulvar::BaseLogger::kMaxTimesPerRecord) + 10;
    for (int i = 1; i <= repeats; ++i) {
        logger->write(record("flood", i));
    }
    const auto times = logger->read(std::size_t{0}).times;
    ASSERT_EQ(times.size(), tulvar::BaseLogger::kMaxTimesPerRecord);
    EXPECT_EQ(times.front(), second(1));
    EXPECT_EQ(times[1], second(12));
    EXPECT_EQ(times.back(), second(repeats));
}

TEST_F(Logger, DisabledHistoryStaysEmptyButSinksAreWritten)
{
    auto logger = make(0);
    logger->write(record("a"));
    // A history of 0 keeps nothing and does not advance etag on write.
    EXPECT_EQ(logger->size(), 0u);
    EXPECT_EQ(logger->etag(), 0u);
    EXPECT_EQ(sink_->items().size(), 1u);
    logger->clear();
    // clear still advances etag, even when the history is empty.
    EXPECT_EQ(logger->etag(), 1u);
}

TEST_F(Logger, WriteAppliesTheOverallFilter)
{
    auto logger = make(16);
    // Under the default Info filter, Debug and Off records reach neither the history nor the
    // sinks.
    logger->write(record("debug", 1, TraceLevel::Debug));
    logger->write(record("off", 1, TraceLevel::Off));
    EXPECT_EQ(logger->size(), 0u);
    EXPECT_TRUE(sink_->items().empty());
    EXPECT_TRUE(logger->set_log_level(TraceLevel::Debug));
    EXPECT_EQ(logger->log_level(), TraceLevel::Debug);
    logger->write(record("debug", 1, TraceLevel::Debug));
    EXPECT_EQ(logger->size(), 1u);
}

TEST_F(Logger, ReadByIndexOutOfRangeGivesADefaultRecord)
{
    auto logger = make(16);
    logger->write(record("only", 1, TraceLevel::Error));
    const LogTime before = tulvar::log_clock_now();
    // One past the end gives a default record: Info level, empty text, thread 0, and a single time
    // taken during the read.
    const LogItem item = logger->read(logger->size());
    EXPECT_EQ(item.level, TraceLevel::Info);
    EXPECT_EQ(item.text, "");
    EXPECT_EQ(item.thread, 0u);
    ASSERT_EQ(item.times.size(), 1u);
    EXPECT_LE(before, item.times[0]);
}

TEST_F(Logger, ReadSinceATimeGivesOnlyLaterMessages)
{
    auto logger = make(16);
    logger->write(record("a", 10));
    logger->write(record("b", 20));
    logger->write(record("c", 30));
    logger->write(record("c", 40)); // coalesced: c has 30 and 40

    // A logger with no records returns nothing.
    EXPECT_TRUE(make(16)->read(second(0)).empty());
    EXPECT_EQ(texts(logger->read(second(5))), (std::vector<std::string>{"a", "b", "c"}));
    // Only times strictly after the given one count, so "a" at exactly 10 is left out.
    EXPECT_EQ(texts(logger->read(second(10))), (std::vector<std::string>{"b", "c"}));
    EXPECT_TRUE(logger->read(second(40)).empty());

    // A coalesced record is returned with only its times after the given one: c keeps 40 and loses
    // 30.
    const auto since = logger->read(second(35));
    ASSERT_EQ(since.size(), 1u);
    EXPECT_EQ(since[0].times, (std::vector<LogTime>{second(40)}));
    // The history itself keeps both times.
    EXPECT_EQ(logger->read(std::size_t{2}).times.size(), 2u);
}

// Accepts `room` characters, then fails every write.
class FailingBuffer : public std::streambuf
{
public:
    // Without a put area, every character goes through overflow. After room characters it returns
    // eof, and the ostream then reports failure.
    explicit FailingBuffer(int room) : room_(room) {}

protected:
    int_type overflow(int_type c) override
    {
        if (room_ <= 0) {
            return traits_type::eof();
        }
        --room_;
        return traits_type::not_eof(c);
    }

private:
    int room_;
};

TEST_F(Logger, SaveWritesOneLinePerRecordAndReportsFailures)
{
    tulvar_test::FixedTimeZone zone("UTC");
    auto logger = make(16);
    // 36000 s is 10:00:00 UTC.
    LogItem warning = record("too hot", 36000, TraceLevel::Warning);
    logger->write(warning);
    logger->write(record("cooled", 36001));

    std::ostringstream out;
    EXPECT_TRUE(logger->save_to(&out));
    // Saved lines use the console layout without colour sequences.
    EXPECT_EQ(out.str(), "[W|10:00:00.000|~00077]  too hot\n[I|10:00:01.000|~00077]  cooled\n");

    EXPECT_FALSE(logger->save_to(nullptr));
    std::ostringstream failed;
    failed.setstate(std::ios::failbit);
    // A stream already in a failed state gives false, and nothing is written to it.
    EXPECT_FALSE(logger->save_to(&failed));
    EXPECT_EQ(failed.str(), "");

    FailingBuffer full(10);
    std::ostream short_of_room(&full);
    // The first line is longer than 10 characters, so the write fails partway through it.
    EXPECT_FALSE(logger->save_to(&short_of_room));
}

TEST_F(Logger, InitialiseForTestsRemovesEverySink)
{
    auto logger = tulvar::make_logger("unit", tulvar::Facility::Tests, 4);
    logger->add_log(sink_);
    // Initialising a Tests logger drops sinks added before, while the history still takes the
    // record.
    logger->initialize();
    logger->write(record("nowhere"));
    EXPECT_TRUE(sink_->items().empty());
    EXPECT_EQ(logger->size(), 1u);
    EXPECT_EQ(logger->app_name(), "unit");
    EXPECT_EQ(logger->facility(), tulvar::Facility::Tests);
}

TEST_F(Logger, SinksCanBeRemovedByName)
{
    auto logger = make(4);
    // A null sink is refused.
    EXPECT_FALSE(logger->add_log(nullptr));
    // The fixture's sink is known as "capture": removing it stops further writes from reaching it,
    // and a second removal of the same name still returns true.
    EXPECT_TRUE(logger->remove_log("capture"));
    EXPECT_TRUE(logger->remove_log("capture"));
    logger->write(record("unheard"));
    EXPECT_TRUE(sink_->items().empty());
}

} // namespace
