// Capturing what is logged, for tests that check log lines.
#pragma once

#include "tulvar/log.h"
#include "tulvar/log_sinks.h"
#include "tulvar/logger.h"

#include <algorithm>
#include <memory>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

namespace qm_test {

// A sink that keeps every record it is given.
class CaptureLog : public tulvar::ILog
{
public:
    using Line = std::pair<tulvar::TraceLevel, std::string>;

    explicit CaptureLog(std::string name = "capture") : name_(std::move(name)) {}

    std::string name() const override { return name_; }
    void write_line(const tulvar::LogItem& item) override
    {
        std::lock_guard<std::mutex> lock(mutex_);
        items_.push_back(item);
    }

    std::vector<tulvar::LogItem> items() const
    {
        std::lock_guard<std::mutex> lock(mutex_);
        return items_;
    }
    // Every record as its level and text, in the order logged.
    std::vector<Line> lines() const
    {
        std::vector<Line> out;
        for (const auto& item : items()) {
            out.emplace_back(item.level, item.text);
        }
        return out;
    }
    // The texts logged at `level`, in order.
    std::vector<std::string> lines(tulvar::TraceLevel level) const
    {
        std::vector<std::string> out;
        for (const auto& item : items()) {
            if (item.level == level) {
                out.push_back(item.text);
            }
        }
        return out;
    }
    size_t count(tulvar::TraceLevel level, const std::string& text) const
    {
        const auto texts = lines(level);
        return static_cast<size_t>(std::count(texts.begin(), texts.end(), text));
    }
    void clear()
    {
        std::lock_guard<std::mutex> lock(mutex_);
        items_.clear();
    }

private:
    const std::string name_;
    mutable std::mutex mutex_;
    std::vector<tulvar::LogItem> items_;
};

// Installs a process-wide logger that keeps every record from `level` up in
// a CaptureLog, for the lifetime of the object; `->` reaches the records.
class ScopedLogCapture
{
public:
    explicit ScopedLogCapture(tulvar::TraceLevel level = tulvar::TraceLevel::Extreme,
                              const std::string& identity = "tests")
    {
        auto logger = tulvar::make_logger(identity, tulvar::Facility::Tests, 0);
        tulvar::init_logging(logger);
        logger->set_log_level(level);
        logger->add_log(sink_);
    }
    ~ScopedLogCapture() { tulvar::exit_logging(); }
    ScopedLogCapture(const ScopedLogCapture&) = delete;
    ScopedLogCapture& operator=(const ScopedLogCapture&) = delete;

    CaptureLog* operator->() const { return sink_.get(); }

private:
    const std::shared_ptr<CaptureLog> sink_ = std::make_shared<CaptureLog>();
};

} // namespace qm_test
