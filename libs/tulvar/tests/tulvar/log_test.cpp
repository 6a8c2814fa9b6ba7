/*
 * Tests the process-wide logging front end: init_logging installs a logger, the Log(level) stream
 * statement and the log and log_* functions build records, the level functions answer from the
 * installed logger, and exit_logging removes it. Before each test the LogFrontEnd fixture installs
 * a Tests logger with a 16-record history and adds a capturing sink, and after each test it
 * removes the logger again. The tests without that fixture cover two other cases: what is dropped
 * when no logger is installed, and that the logger and its sinks are released when the process
 * exits.
 */
#include "tulvar/log.h"

#include "qm_test/log_capture.h"
#include "tulvar/logger.h"

#include <gtest/gtest.h>

#include <pthread.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <memory>
#include <ostream>
#include <stdexcept>
#include <string>

namespace {

using qm_test::CaptureLog;
using tulvar::TraceLevel;

// A process-wide logger without standard sinks, with a capturing sink and a history.
class LogFrontEnd : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // init_logging must run before add_log, because initialising a Tests logger empties its
        // sinks and would drop a sink added earlier.
        logger_ = tulvar::make_logger("unit", tulvar::Facility::Tests, 16);
        tulvar::init_logging(logger_);
        logger_->add_log(sink_);
    }
    // Removes the installed logger so the next test starts with none.
    void TearDown() override { tulvar::exit_logging(); }

    std::shared_ptr<tulvar::Logger> logger_;
    std::shared_ptr<CaptureLog> sink_ = std::make_shared<CaptureLog>();
};

// Counts how often it is formatted.
struct Counted
{
    // Incremented each time the value is streamed, so a test can tell whether its arguments were
    // formatted at all.
    int* formatted;
};
std::ostream& operator<<(std::ostream& out, const Counted& value)
{
    ++*value.formatted;
    return out << "counted";
}

struct Throwing
{
};
std::ostream& operator<<(std::ostream&, const Throwing&)
{
    // Makes formatting fail partway through a statement.
    throw std::runtime_error("formatting failed");
}

class ThrowingSink : public tulvar::ILog
{
public:
    std::string name() const override { return "throwing"; }
    void write_line(const tulvar::LogItem&) override { throw std::runtime_error("sink failed"); }
};

// With the default Info filter, Off and the three levels below Info are refused before any
// argument is streamed. The counter stays 0, and neither the sink nor the history gets a record.
TEST_F(LogFrontEnd, RefusedStatementsFormatAndRecordNothing)
{
    int formatted = 0;
    for (TraceLevel level : {TraceLevel::Off, TraceLevel::Extreme, TraceLevel::Debug, TraceLevel::Verbose}) {
        tulvar::Log(level) << "dropped " << Counted{&formatted} << 42;
    }
    EXPECT_EQ(formatted, 0);
    EXPECT_TRUE(sink_->items().empty());
    EXPECT_EQ(logger_->size(), 0u);
}

TEST_F(LogFrontEnd, StatementRecordsTextLevelThreadAndOneTime)
{
    const tulvar::LogTime before = tulvar::log_clock_now();
    // std::hex affects only what is streamed after it, so 42 stays decimal and 255 becomes "ff".
    tulvar::Log(TraceLevel::Error) << "failed to open " << 42 << std::hex << ' ' << 255;
    const tulvar::LogTime after = tulvar::log_clock_now();

    const auto items = sink_->items();
    ASSERT_EQ(items.size(), 1u);
    const tulvar::LogItem& item = items[0];
    EXPECT_EQ(item.text, "failed to open 42 ff");
    EXPECT_EQ(item.level, TraceLevel::Error);
    EXPECT_EQ(item.thread, static_cast<std::uint64_t>(pthread_self()));
    // A stream statement carries no source position, so file is empty and line is 0.
    EXPECT_EQ(item.file, "");
    EXPECT_EQ(item.line, 0);
    EXPECT_EQ(item.reserved, 0);
    ASSERT_EQ(item.times.size(), 1u);
    // A new record holds a single time, taken between before and after.
    EXPECT_LE(before, item.times[0]);
    EXPECT_GE(after, item.times[0]);
    EXPECT_EQ(logger_->size(), 1u);
}

TEST_F(LogFrontEnd, TextIsRightTrimmedAndEmptyTextDropped)
{
    // Empty text, including a default string_view, produces no record.
    tulvar::log(TraceLevel::Info, {}, "");
    tulvar::log(TraceLevel::Info, {}, absl::string_view());
    EXPECT_TRUE(sink_->items().empty());

    // Trailing spaces, tabs, line ends, \v and \f are trimmed, while leading spaces are kept. Text
    // made only of whitespace still gives a record with empty text, unlike text that was empty
    // from the start.
    tulvar::log(TraceLevel::Info, {}, "ab \t\n");
    tulvar::log(TraceLevel::Info, {}, "  \r\n");
    tulvar::Log(TraceLevel::Warning) << " lead kept\v\f";
    const auto items = sink_->items();
    ASSERT_EQ(items.size(), 3u);
    EXPECT_EQ(items[0].text, "ab");
    EXPECT_EQ(items[1].text, "");
    EXPECT_EQ(items[2].text, " lead kept");
}

TEST_F(LogFrontEnd, PartsAreJoinedAndPositionKept)
{
    // Parts are joined without separators, and the SourceLine file and line are stored in the
    // record. log_debug falls below the Info filter and is dropped.
    tulvar::log_info(tulvar::SourceLine{"unit.cpp", 7}, "a", "b", "c");
    tulvar::log_error({}, "x", std::string("y"));
    tulvar::log_warn({}, "1", "2", "3", "4");
    tulvar::log_debug({}, "below the filter");
    const auto items = sink_->items();
    ASSERT_EQ(items.size(), 3u);
    EXPECT_EQ(items[0].text, "abc");
    EXPECT_EQ(items[0].file, "unit.cpp");
    EXPECT_EQ(items[0].line, 7);
    EXPECT_EQ(items[1].text, "xy");
    EXPECT_EQ(items[1].level, TraceLevel::Error);
    EXPECT_EQ(items[2].text, "1234");
    EXPECT_EQ(items[2].level, TraceLevel::Warning);
}

TEST_F(LogFrontEnd, LevelControlFollowsTheInstalledLogger)
{
    EXPECT_EQ(tulvar::log_level(), TraceLevel::Info);
    EXPECT_FALSE(tulvar::is_logging_allowed(TraceLevel::Debug));
    EXPECT_TRUE(tulvar::is_logging_allowed(TraceLevel::Info));
    // Off is never allowed, whatever the filter.
    EXPECT_FALSE(tulvar::is_logging_allowed(TraceLevel::Off));

    EXPECT_TRUE(tulvar::set_log_level(TraceLevel::Debug));
    tulvar::Log(TraceLevel::Debug) << "now shown";
    EXPECT_EQ(sink_->items().size(), 1u);

    EXPECT_TRUE(tulvar::set_log_level(TraceLevel::Off));
    tulvar::Log(TraceLevel::Error) << "filter off";
    // Once the filter is Off, even Error is dropped, so the count stays at 1.
    EXPECT_EQ(sink_->items().size(), 1u);
}

TEST_F(LogFrontEnd, SecondLoggerIsNeitherInstalledNorInitialised)
{
    auto second = tulvar::make_logger("second", tulvar::Facility::Tests, 16);
    auto second_sink = std::make_shared<CaptureLog>();
    second->add_log(second_sink);
    // Installing while another logger is in place leaves the first one installed.
    tulvar::init_logging(second);

    EXPECT_EQ(tulvar::find_logger(), logger_);
    // Initialising a Tests logger would have emptied its sinks.
    second->write(tulvar::LogItem());
    // The second logger was not initialised either, since its sink still receives the write.
    EXPECT_EQ(second_sink->items().size(), 1u);
}

TEST_F(LogFrontEnd, StatementNeverThrows)
{
    // Exceptions from formatting and from sinks are caught inside the statement.
    EXPECT_NO_THROW(tulvar::Log(TraceLevel::Error) << "before " << Throwing{} << " after");
    logger_->add_log(std::make_shared<ThrowingSink>());
    EXPECT_NO_THROW(tulvar::Log(TraceLevel::Error) << "sink throws");
    EXPECT_NO_THROW(tulvar::log_error({}, "sink throws"));
}

TEST(LogWithoutLogger, EverythingIsDropped)
{
    // The fixture's TearDown leaves no logger installed, which this test requires.
    ASSERT_EQ(tulvar::find_logger(), nullptr);
    EXPECT_FALSE(tulvar::is_logging_allowed(TraceLevel::Error));
    EXPECT_FALSE(tulvar::set_log_level(TraceLevel::Debug));
    // With no logger: nothing is allowed, the level cannot be set, and the reported level is Off.
    EXPECT_EQ(tulvar::log_level(), TraceLevel::Off);
    int formatted = 0;
    tulvar::Log(TraceLevel::Error) << Counted{&formatted};
    tulvar::log_error({}, "nothing installed");
    EXPECT_EQ(formatted, 0);
}

TEST(LogWithoutLogger, ExitThenInstallPutsAFreshLoggerInPlace)
{
    auto first = tulvar::make_logger("first", tulvar::Facility::Tests, 4);
    tulvar::init_logging(first);
    tulvar::Log(TraceLevel::Info) << "into first";
    tulvar::exit_logging();
    EXPECT_EQ(tulvar::find_logger(), nullptr);

    auto second = tulvar::make_logger("second", tulvar::Facility::Tests, 4);
    tulvar::init_logging(second);
    tulvar::Log(TraceLevel::Info) << "into second";
    tulvar::exit_logging();
    // Each logger received only the single statement made while it was installed.
    EXPECT_EQ(first->size(), 1u);
    EXPECT_EQ(second->size(), 1u);
}

// Says on a pipe when it is destroyed.
class ClosingSink : public tulvar::ILog
{
public:
    explicit ClosingSink(int fd) : fd_(fd) {}
    // write's result is discarded through (void)!; the pipe tells the parent that the sink was
    // destroyed.
    ~ClosingSink() override { (void)!write(fd_, "closed", 6); }
    std::string name() const override { return "closing"; }
    void write_line(const tulvar::LogItem&) override {}

private:
    int fd_;
};

TEST(LogAtExit, ProcessExitReleasesTheLoggerAndItsSinks)
{
    int channel[2];
    ASSERT_EQ(pipe(channel), 0);
    const pid_t child = fork();
    if (child == 0) {
        close(channel[0]);
        // The child installs a logger, drops its own reference so that only the installed copy
        // keeps it alive, then exits.
        auto logger = tulvar::make_logger("exiting", tulvar::Facility::Tests, 4);
        tulvar::init_logging(logger);
        logger->add_log(std::make_shared<ClosingSink>(channel[1]));
        logger.reset();
        std::exit(0);
    }
    // The parent closes its write end so that read returns 0 if the child ends without writing.
    close(channel[1]);
    char buffer[16] = {};
    const ssize_t n = read(channel[0], buffer, sizeof buffer);
    close(channel[0]);
    int status = 0;
    waitpid(child, &status, 0);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    // A failed or empty read gives an empty string, and the comparison fails.
    EXPECT_EQ(std::string(buffer, n > 0 ? static_cast<std::size_t>(n) : 0), "closed");
}

} // namespace
