// Log sinks: where accepted records go. The logger owns one composite sink that
// holds the named sinks (console, system log) and the overall level filter.
//
// A test captures records by implementing ILog and adding it to a logger. Add
// the sink after installing: installing initialises the logger, which empties
// its sinks for every facility but Guess.
//
//   auto logger = tulvar::make_logger("test", tulvar::Facility::Tests, 64);
//   tulvar::init_logging(logger);
//   logger->add_log(std::make_shared<MySink>());
//   ...
//   tulvar::exit_logging();
#pragma once

#include "tulvar/log.h"

#include <memory>
#include <string>

namespace tulvar {

// A sink. `write_line` is called with the logger's mutex held, one record at a
// time; a sink must not log itself.
class ILog
{
public:
    virtual ~ILog() = default;
    virtual std::string name() const = 0;
    virtual void write_line(const LogItem& item) = 0;
};

namespace tulvar_internal {

// Whether a record at `level` passes a sink's `filter`: never at Off or with a
// filter of Off, otherwise when the level is at least the filter.
inline bool passes_filter(TraceLevel level, TraceLevel filter)
{
    return level != TraceLevel::Off && filter != TraceLevel::Off &&
           static_cast<std::int32_t>(level) >= static_cast<std::int32_t>(filter);
}

// Named sinks plus the overall level filter.
class CompositeLog : public ILog
{
public:
    // Adds a sink under its name; a present sink of that name stays. False for null.
    virtual bool add(std::shared_ptr<ILog> sink) = 0;
    virtual bool remove(const std::string& name) = 0;
    virtual void clear() = 0;
    virtual bool set_filter(TraceLevel level) = 0;
    // passes_filter against the overall filter.
    virtual bool check_filter(TraceLevel level) const = 0;
    virtual TraceLevel get_filter() const = 0;
};

// System-log sink base: its own level filter in front of `write_line_impl`.
class OsLogBase : public ILog
{
public:
    explicit OsLogBase(TraceLevel filter) : filter_(filter) {}

    std::string name() const override { return ":os"; }
    void write_line(const LogItem& item) override;
    TraceLevel filter() const { return filter_; }

protected:
    virtual void write_line_impl(const LogItem& item) = 0;

private:
    TraceLevel filter_;
};

// An empty composite with filter Info.
std::shared_ptr<CompositeLog> make_composite_log();
// Standard output, with colours.
std::shared_ptr<ILog> make_console_log();
// The system log under `identity`; null for Facility::Guess and Facility::Tests.
// Its filter is Info unless "QLRLOG" is "Extreme", "Debug" or "Verbose".
std::shared_ptr<ILog> make_os_log(const std::string& identity, Facility facility);

// The console text of one record: colour, meta, a space, text, line feed, colour reset.
std::string format_console_line(const LogItem& item);
// The system-log sink's filter for a value of "QLRLOG" (null when unset).
TraceLevel os_log_filter(const char* qlrlog);

} // namespace tulvar_internal
} // namespace tulvar
