/*
 * Checks the sinks that records are written to: the console line format and how the console sink
 * prints it, the composite sink that holds child sinks by name and filters records before passing
 * them on, the string that sets the system-log filter, and the system-log base class that filters
 * records before they reach its back end. Every test builds its input with record(), which gives a
 * fixed level, text, thread and time. Because those values are fixed, the formatted lines can be
 * compared with literal strings, and the console tests pin the time zone to UTC for the same
 * reason.
 */
#include "tulvar/log_sinks.h"

#include "fixed_time_zone.h"
#include "qm_test/log_capture.h"

#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <string>
#include <vector>

namespace {

using qm_test::CaptureLog;
using tulvar::LogItem;
using tulvar::TraceLevel;

// 14:03:07.250 UTC on the first day of the epoch.
LogItem record(TraceLevel level, const std::string& text)
{
    LogItem item;
    item.level = level;
    item.text = text;
    // The thread value appears in formatted lines as "~00077", padded to five digits.
    item.thread = 77;
    // (14 * 3600 + 3 * 60 + 7) * 1000 + 250 = 50587250 ms after the epoch, which the expected
    // lines show as 14:03:07.250.
    item.times = {tulvar::LogTime(std::chrono::milliseconds((14 * 3600 + 3 * 60 + 7) * 1000 + 250))};
    return item;
}

TEST(ConsoleLog, LineCarriesColourMetaTwoSpacesTextAndReset)
{
    // The expected lines assume the time of day is shown in UTC.
    tulvar_test::FixedTimeZone zone("UTC");
    struct Case
    {
        TraceLevel level;
        const char* expected;
    };
    // Each line is a colour prefix, then "[letter|time|~thread]", two spaces, the text, a newline
    // and a trailing reset. Only Error and Warning have a prefix of their own; the other four
    // levels begin with the same sequence as the trailing reset.
    const Case cases[] = {
        {TraceLevel::Error, "\033[1;31m[E|14:03:07.250|~00077]  failed to start the server\n\033[0m"},
        {TraceLevel::Warning, "\033[0;33m[W|14:03:07.250|~00077]  failed to start the server\n\033[0m"},
        {TraceLevel::Info, "\033[0m[I|14:03:07.250|~00077]  failed to start the server\n\033[0m"},
        {TraceLevel::Verbose, "\033[0m[V|14:03:07.250|~00077]  failed to start the server\n\033[0m"},
        {TraceLevel::Debug, "\033[0m[D|14:03:07.250|~00077]  failed to start the server\n\033[0m"},
        {TraceLevel::Extreme, "\033[0m[X|14:03:07.250|~00077]  failed to start the server\n\033[0m"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(tulvar::tulvar_internal::format_console_line(record(c.level, "failed to start the server")),
                  c.expected);
    }
}

TEST(ConsoleLog, WritesTheLineToStandardOutput)
{
    tulvar_test::FixedTimeZone zone("UTC");
    // The output is compared with format_console_line rather than a literal, so this test only
    // ties the sink to the formatter; the exact format is pinned by the test above.
    auto console = tulvar::tulvar_internal::make_console_log();
    EXPECT_EQ(console->name(), ":console");
    const LogItem item = record(TraceLevel::Warning, "hot");
    // Capture must be started before write_line, and GetCapturedStdout ends it.
    testing::internal::CaptureStdout();
    console->write_line(item);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), tulvar::tulvar_internal::format_console_line(item));
}

class CompositeLog : public ::testing::Test
{
protected:
    // gtest builds a new fixture for each TEST_F, so every test starts with an empty composite.
    std::shared_ptr<tulvar::tulvar_internal::CompositeLog> composite_ =
        tulvar::tulvar_internal::make_composite_log();
};

TEST_F(CompositeLog, KeepsOneSinkPerNameAndWritesInNameOrder)
{
    // Records which sink wrote, in order.
    class OrderLog : public tulvar::ILog
    {
    public:
        // The vector belongs to the test body; the sink only appends its own name to it on each
        // write.
        OrderLog(std::string name, std::vector<std::string>* order) : name_(std::move(name)), order_(order) {}
        std::string name() const override { return name_; }
        void write_line(const LogItem&) override { order_->push_back(name_); }

    private:
        std::string name_;
        std::vector<std::string>* order_;
    };
    std::vector<std::string> order;
    EXPECT_EQ(composite_->name(), ":composite");
    // A null sink is refused with false.
    EXPECT_FALSE(composite_->add(nullptr));
    EXPECT_TRUE(composite_->add(std::make_shared<OrderLog>(":os", &order)));
    EXPECT_TRUE(composite_->add(std::make_shared<OrderLog>(":console", &order)));
    std::vector<std::string> replaced;
    // A second sink under a name already present is accepted with true, yet the write below shows
    // the first sink stays in place and this one is never called.
    EXPECT_TRUE(composite_->add(std::make_shared<OrderLog>(":console", &replaced)));

    composite_->write_line(record(TraceLevel::Info, "x"));
    // Sinks are written in name order, not insertion order, because ":console" sorts before ":os".
    EXPECT_EQ(order, (std::vector<std::string>{":console", ":os"}));
    EXPECT_TRUE(replaced.empty());

    EXPECT_TRUE(composite_->remove(":os"));
    // Removing a name that is not present still reports true.
    EXPECT_TRUE(composite_->remove("absent"));
    order.clear();
    composite_->write_line(record(TraceLevel::Info, "x"));
    EXPECT_EQ(order, (std::vector<std::string>{":console"}));

    composite_->clear();
    order.clear();
    composite_->write_line(record(TraceLevel::Info, "x"));
    EXPECT_TRUE(order.empty());
}

TEST_F(CompositeLog, FilterRefusesOffAndLevelsBelowIt)
{
    // A new composite starts with the Info filter.
    EXPECT_EQ(composite_->get_filter(), TraceLevel::Info);
    const TraceLevel levels[] = {TraceLevel::Extreme, TraceLevel::Debug,   TraceLevel::Verbose,
                                 TraceLevel::Info,    TraceLevel::Warning, TraceLevel::Error,
                                 TraceLevel::Off};
    for (TraceLevel filter : levels) {
        EXPECT_TRUE(composite_->set_filter(filter));
        EXPECT_EQ(composite_->get_filter(), filter);
        for (TraceLevel level : levels) {
            // A level passes only when neither it nor the filter is Off and its numeric value is
            // at least the filter's. For example, with filter Info, Warning and Error pass and
            // Debug is refused. Setting Off is accepted, but after that nothing passes.
            const bool expected = filter != TraceLevel::Off && level != TraceLevel::Off &&
                                  static_cast<int>(level) >= static_cast<int>(filter);
            EXPECT_EQ(composite_->check_filter(level), expected)
                << static_cast<int>(level) << " against " << static_cast<int>(filter);
        }
    }
}

TEST(OsLogFilter, OnlyExactLowerLevelNamesLowerIt)
{
    struct Case
    {
        const char* value;
        TraceLevel expected;
    };
    // Only the exact, case-sensitive names of the three levels below Info change the result. Null,
    // empty, wrong case, a trailing space, and the names of Info and higher all give Info, so the
    // string can lower the filter but never raise it.
    const Case cases[] = {
        {nullptr, TraceLevel::Info},      {"Extreme", TraceLevel::Extreme}, {"Debug", TraceLevel::Debug},
        {"Verbose", TraceLevel::Verbose}, {"debug", TraceLevel::Info},      {"Debug ", TraceLevel::Info},
        {"DEBUG", TraceLevel::Info},      {"", TraceLevel::Info},           {"Info", TraceLevel::Info},
        {"Warning", TraceLevel::Info},    {"Off", TraceLevel::Info},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(tulvar::tulvar_internal::os_log_filter(c.value), c.expected)
            << (c.value != nullptr ? c.value : "(unset)");
    }
}

// The system-log sink's own filter, in front of a capturing back end.
class CapturingOsLog : public tulvar::tulvar_internal::OsLogBase
{
public:
    using OsLogBase::OsLogBase;
    // Records the level of each item that got past the filter to the back end.
    std::vector<TraceLevel> sent;

protected:
    void write_line_impl(const LogItem& item) override { sent.push_back(item.level); }
};

TEST(OsLogBase, OwnFilterGuardsTheBackEnd)
{
    CapturingOsLog info(TraceLevel::Info);
    CapturingOsLog debug(TraceLevel::Debug);
    CapturingOsLog off(TraceLevel::Off);
    EXPECT_EQ(info.name(), ":os");
    // Every level, Off included, is offered to each of the three sinks.
    for (TraceLevel level : {TraceLevel::Extreme, TraceLevel::Debug, TraceLevel::Verbose, TraceLevel::Info,
                             TraceLevel::Warning, TraceLevel::Error, TraceLevel::Off}) {
        const LogItem item = record(level, "x");
        info.write_line(item);
        debug.write_line(item);
        off.write_line(item);
    }
    // With filter Info, the back end receives only Info and higher.
    EXPECT_EQ(info.sent, (std::vector<TraceLevel>{TraceLevel::Info, TraceLevel::Warning, TraceLevel::Error}));
    // With filter Debug, Verbose is also passed on, but Extreme is still held back.
    EXPECT_EQ(debug.sent, (std::vector<TraceLevel>{TraceLevel::Debug, TraceLevel::Verbose, TraceLevel::Info,
                                                   TraceLevel::Warning, TraceLevel::Error}));
    // An Off filter lets nothing through, and an Off record passes no filter.
    EXPECT_TRUE(off.sent.empty());
}

// make_os_log returns null for the Guess and Tests facilities, so no system-log sink exists for
// them.
TEST(OsLog, NoSinkForGuessOrTests)
{
    EXPECT_EQ(tulvar::tulvar_internal::make_os_log("x", tulvar::Facility::Guess), nullptr);
    EXPECT_EQ(tulvar::tulvar_internal::make_os_log("x", tulvar::Facility::Tests), nullptr);
}

} // namespace
