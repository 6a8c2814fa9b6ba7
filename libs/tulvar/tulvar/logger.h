// The logger with its history, and the start and stop of the library's logging.
#pragma once

#include "tulvar/log.h"
#include "tulvar/log_sinks.h"

#include <cstdint>
#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace tulvar {

// The logger: sinks and overall filter (in one composite sink), and a bounded
// history in which a repeated message only adds its time to the newest record.
class BaseLogger : public Logger, public std::enable_shared_from_this<BaseLogger>
{
public:
    // Repeats coalesced into one record keep at most this many times (the first
    // and the most recent ones).
    static constexpr std::size_t kMaxTimesPerRecord = 1024;

    BaseLogger(const std::string& name, Facility facility, std::uint64_t history_size);

    std::string app_name() const override { return name_; }
    Facility facility() const override { return facility_; }
    void initialize() override;
    void write(const LogItem& item) override;
    bool is_logging_allowed(TraceLevel level) const override;
    bool set_log_level(TraceLevel level) override;
    TraceLevel log_level() const override;
    std::vector<LogItem> read() const override;
    std::vector<LogItem> read(LogTime after) const override;
    LogItem read(std::size_t index) const override;
    void clear() override;
    std::size_t size() const override;
    std::uint64_t max_size() const override { return max_size_; }
    std::uint64_t etag() const override;
    bool save_to(std::ostream* stream) const override;
    bool save_to(const Path& path) const override;
    std::shared_ptr<Provider> make_provider(const std::string& topic, const std::string& instance,
                                            bool remove_on_destroy) override;
    std::shared_ptr<Provider> add_provider(const std::string& topic, const std::string& instance,
                                           bool make_default) override;
    bool add_provider(std::shared_ptr<Provider> provider, bool make_default) override;
    std::shared_ptr<Provider> find_provider(const std::string& name) const override;
    std::vector<std::shared_ptr<Provider>> providers() const override;
    void set_default_provider(const std::string& name) override;
    bool remove_provider(const std::string& name) override;
    bool add_log(std::shared_ptr<ILog> sink) override;
    bool remove_log(const std::string& name) override;
    void on_add_provider(const std::shared_ptr<Provider>& /*provider*/) override {}
    void on_remove_provider(const std::string& /*name*/) override {}

    // The alias of the provider's topic ("T[]"); empty for null or a
    // provider without an instance.
    std::string make_alias(const std::shared_ptr<const Provider>& provider) const;

private:
    // Called with mutex_ held.
    void append_history_unsafe(const LogItem& item);

    mutable std::mutex mutex_;
    const std::string name_;
    const Facility facility_;
    const std::shared_ptr<tulvar_internal::CompositeLog> composite_;
    std::uint64_t etag_ = 0;
    const std::uint64_t max_size_;
    std::deque<LogItem> history_;

    // A registry entry: the name it links to (alias or full name) and the
    // provider, held weakly. Guarded by mutex_.
    struct ProviderEntry
    {
        std::string link;
        std::weak_ptr<Provider> provider;
    };
    mutable std::map<std::string, ProviderEntry> providers_;
};

// A new, not yet initialised logger (no sinks).
std::shared_ptr<Logger> make_logger(const std::string& name, Facility facility, std::uint64_t history_size);

// Makes a logger named after the executable and installs it (unless one is
// installed). Facility::Guess picks the facility from the executable's name: a
// name containing "tests" logs nowhere; otherwise a history size of 0 becomes 2048.
void init_logging(Facility facility, std::uint64_t history_size);

// Facility for an executable name: Tests when it contains "tests", Daemon when it
// ends with 'd', else Application.
Facility guess_facility(const std::string& name);
// History size for a facility: 0 for Tests, else 2048.
std::uint64_t guess_history(Facility facility);

// Starts the library: init_logging(Facility::Guess, 0).
void tulvar_init();
// Stops the library: exit_logging().
void tulvar_exit();

} // namespace tulvar
