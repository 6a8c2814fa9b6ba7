// Levelled logging: levels, log records, the logger interface, the process-wide
// logger and the `tulvar::Log` statement through which the service logs.
//
//   tulvar::Log(tulvar::TraceLevel::Error) << "failed to open " << port;
//
// Until a logger is installed (tulvar::tulvar_init or tulvar::init_logging) every
// statement is dropped.
#pragma once

#include <absl/strings/string_view.h>

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <ctime>
#include <iosfwd>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

namespace tulvar {

// Log level. A log line shows levels Extreme..Error by the letters "XDVIWE";
// `Off` is never emitted.
enum class TraceLevel : std::int32_t
{
    Extreme = 0,
    Debug = 1,
    Verbose = 2,
    Info = 3,
    Warning = 4,
    Error = 5,
    Off = 6,
};

// Source position of a log call; stored in the record, printed by no sink.
struct SourceLine
{
    const char* file = nullptr;
    int line = 0;
};

// What kind of program logs, and so which sinks its logger gets.
enum class Facility : std::int32_t
{
    Guess = 0,       // decide from the executable's file name
    Tests = 1,       // test executable: no sinks, no history
    Application = 2, // console and system log (user facility)
    Daemon = 3,      // console and system log (daemon facility)
    Other = 4,       // console and system log (the system log's default facility)
};

// Wall-clock instant in nanoseconds since the epoch.
using LogTime = std::chrono::time_point<std::chrono::system_clock, std::chrono::nanoseconds>;

// The current wall-clock time.
LogTime log_clock_now();

// One log record.
struct LogItem
{
    TraceLevel level = TraceLevel::Info;
    std::string text; // trailing white space removed
    std::string file; // empty when the position had none
    std::int32_t line = 0;
    std::uint64_t thread = 0;                    // pthread_self of the logging thread; 0 = none
    std::vector<LogTime> times{log_clock_now()}; // oldest first; renderings use the last
    std::int32_t reserved = 0;

    // Last time in local time as 12:34:56.789.
    std::string format_timestamp() const;
    // "[I|12:34:56.789|~00077] ": level letter, time and thread id.
    std::string meta_to_string() const;
};

// Broken-down local time (localtime_r) of seconds since the epoch.
std::tm local_time(std::int64_t seconds);

class ILog;
class Path;
class Provider;

// The logger: filters records, hands them to its sinks and keeps a history.
class Logger
{
public:
    virtual ~Logger() = default;

    virtual std::string app_name() const = 0;
    virtual Facility facility() const = 0;
    // Fills the sinks for the logger's facility.
    virtual void initialize() = 0;
    virtual void write(const LogItem& item) = 0;
    virtual bool is_logging_allowed(TraceLevel level) const = 0;
    virtual bool set_log_level(TraceLevel level) = 0;
    virtual TraceLevel log_level() const = 0;
    // The whole history, oldest first.
    virtual std::vector<LogItem> read() const = 0;
    // The records logged after `after`; a coalesced first record keeps only its later times.
    virtual std::vector<LogItem> read(LogTime after) const = 0;
    // The record at `index` (0 = oldest), or a default record when out of range.
    virtual LogItem read(std::size_t index) const = 0;
    virtual void clear() = 0;
    virtual std::size_t size() const = 0;
    virtual std::uint64_t max_size() const = 0;
    // Change counter of the history.
    virtual std::uint64_t etag() const = 0;
    // Writes the history as text lines; false for a null or failed stream.
    virtual bool save_to(std::ostream* stream) const = 0;
    // Writes the history to the file, replacing it; missing directories are
    // made. False when the file cannot be opened or is a symbolic link.
    virtual bool save_to(const Path& path) const = 0;

    // Provider registry: providers by full name and by alias, held weakly.
    // A new provider for this logger; not registered.
    virtual std::shared_ptr<Provider> make_provider(const std::string& topic, const std::string& instance,
                                                    bool remove_on_destroy) = 0;
    // Makes a provider that leaves the registry when it goes, and registers it.
    virtual std::shared_ptr<Provider> add_provider(const std::string& topic, const std::string& instance,
                                                   bool make_default) = 0;
    // Registers under the full name (a present entry stays) and, with
    // make_default, under the alias. False for null.
    virtual bool add_provider(std::shared_ptr<Provider> provider, bool make_default) = 0;
    // Null when absent or expired.
    virtual std::shared_ptr<Provider> find_provider(const std::string& name) const = 0;
    // Every live provider once; expired entries are swept.
    virtual std::vector<std::shared_ptr<Provider>> providers() const = 0;
    // Points the alias of the named provider's topic at it.
    virtual void set_default_provider(const std::string& name) = 0;
    // Removes the entry and the entry it links to (alias or full name).
    virtual bool remove_provider(const std::string& name) = 0;

    virtual bool add_log(std::shared_ptr<ILog> sink) = 0;
    virtual bool remove_log(const std::string& name) = 0;

    // Registry hooks; they run with the logger's mutex held.
    virtual void on_add_provider(const std::shared_ptr<Provider>& provider) = 0;
    virtual void on_remove_provider(const std::string& name) = 0;
};

// Logging functions. Text parts are joined without separators; empty text is dropped.
void log(TraceLevel level, SourceLine position, absl::string_view text);
void log(TraceLevel level, SourceLine position, absl::string_view a, absl::string_view b);
void log(TraceLevel level, SourceLine position, absl::string_view a, absl::string_view b,
         absl::string_view c);
void log(TraceLevel level, SourceLine position, absl::string_view a, absl::string_view b, absl::string_view c,
         absl::string_view d);

template <typename... Parts> void log_error(SourceLine position, const Parts&... parts)
{
    log(TraceLevel::Error, position, parts...);
}
template <typename... Parts> void log_warn(SourceLine position, const Parts&... parts)
{
    log(TraceLevel::Warning, position, parts...);
}
template <typename... Parts> void log_info(SourceLine position, const Parts&... parts)
{
    log(TraceLevel::Info, position, parts...);
}
template <typename... Parts> void log_verbose(SourceLine position, const Parts&... parts)
{
    log(TraceLevel::Verbose, position, parts...);
}
template <typename... Parts> void log_debug(SourceLine position, const Parts&... parts)
{
    log(TraceLevel::Debug, position, parts...);
}
template <typename... Parts> void log_extreme(SourceLine position, const Parts&... parts)
{
    log(TraceLevel::Extreme, position, parts...);
}

// Level control of the process-wide logger (false / Off without a logger).
bool is_logging_allowed(TraceLevel level);
bool set_log_level(TraceLevel level);
TraceLevel log_level();

// Installs `logger` (after calling its initialize) unless one is installed already.
void init_logging(std::shared_ptr<Logger> logger);
// The process-wide logger, or null.
std::shared_ptr<Logger> find_logger();
// Removes and releases the process-wide logger.
void exit_logging();

namespace tulvar_internal {
// Builds the record and hands it to the process-wide logger.
void log_internal(TraceLevel level, SourceLine position, const std::string& text);
} // namespace tulvar_internal

// One log statement: collects what is inserted and logs it when destroyed.
// A statement whose level is refused formats nothing. It never throws.
class Log
{
public:
    explicit Log(TraceLevel level, const char* file = nullptr, int line = 0);
    ~Log();

    Log(const Log&) = delete;
    Log& operator=(const Log&) = delete;

    template <typename T> Log& operator<<(const T& value)
    {
        if (stream_) {
            try {
                stream_ << value;
            } catch (...) {
                stream_.setstate(std::ios::badbit);
            }
        }
        return *this;
    }
    // Stream manipulators such as std::hex.
    Log& operator<<(std::ios_base& (*manipulator)(std::ios_base&));
    Log& operator<<(std::ostream& (*manipulator)(std::ostream&));

private:
    TraceLevel level_;
    std::ostringstream stream_;
    const char* file_;
    int line_;
};

} // namespace tulvar
