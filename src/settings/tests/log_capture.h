/*
 * Records everything logged while a LogCapture lives, for tests to inspect. The constructor builds
 * a logger named settings_tests, installs it for the whole process at Extreme level and attaches a
 * sink that stores each item's level and text; the destructor calls exit_logging. lines, count and
 * clear all go through the sink's mutex, so tests can read or reset the record while other threads
 * are still logging.
 */
#pragma once
// Installs a process-wide logger that accepts every level and keeps what is
// logged, for the lifetime of the object.

#include "tulvar/log_sinks.h"
#include "tulvar/logger.h"

#include <algorithm>
#include <memory>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

class LogCapture
{
public:
    using Line = std::pair<tulvar::TraceLevel, std::string>;

    // The sink is made before the logger and shared with it, so lines and count read the same
    // record the logger writes into.
    LogCapture() : sink_(std::make_shared<Sink>())
    {
        auto logger = tulvar::make_logger("settings_tests", tulvar::Facility::Tests, 0);
        tulvar::init_logging(logger);
        logger->set_log_level(tulvar::TraceLevel::Extreme);
        logger->add_log(sink_);
    }
    ~LogCapture() { tulvar::exit_logging(); }
    LogCapture(const LogCapture&) = delete;
    LogCapture& operator=(const LogCapture&) = delete;

    std::vector<Line> lines() const
    {
        std::lock_guard<std::mutex> lock(sink_->mutex);
        return sink_->lines;
    }
    // Counts only lines that match both the level and the text, so the same message at another
    // level is not counted.
    size_t count(tulvar::TraceLevel level, const std::string& text) const
    {
        const auto all = lines();
        return std::count(all.begin(), all.end(), Line(level, text));
    }
    void clear()
    {
        std::lock_guard<std::mutex> lock(sink_->mutex);
        sink_->lines.clear();
    }

private:
    // write_line can run on any thread that logs, hence the mutex; it is mutable so that the const
    // lines() can lock it.
    struct Sink : tulvar::ILog
    {
        std::string name() const override { return "capture"; }
        void write_line(const tulvar::LogItem& item) override
        {
            std::lock_guard<std::mutex> lock(mutex);
            lines.emplace_back(item.level, item.text);
        }
        mutable std::mutex mutex;
        std::vector<Line> lines;
    };
    std::shared_ptr<Sink> sink_;
};
