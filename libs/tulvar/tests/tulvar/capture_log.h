// A sink that keeps every record it is given, for tests of the logging code.
#pragma once

#include "tulvar/log_sinks.h"

#include <mutex>
#include <string>
#include <utility>
#include <vector>

namespace tulvar_test {

class CaptureLog : public tulvar::ILog
{
public:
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

private:
    const std::string name_;
    mutable std::mutex mutex_;
    std::vector<tulvar::LogItem> items_;
};

} // namespace tulvar_test
