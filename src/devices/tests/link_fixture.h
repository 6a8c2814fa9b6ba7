#pragma once

#include "controller_simulator.h"
#include "devices/serial_driver_impl.h"

#include "morsk/serial_driver.h"
#include "tulvar/log.h"
#include "tulvar/log_sinks.h"
#include "tulvar/logger.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

// Keeps every log record that reaches it.
class LogCapture : public tulvar::ILog
{
public:
    std::string name() const override { return ":capture"; }
    void write_line(const tulvar::LogItem& item) override
    {
        std::lock_guard<std::mutex> lock(mutex_);
        items_.push_back(item);
    }
    std::vector<std::string> lines(tulvar::TraceLevel level) const
    {
        std::lock_guard<std::mutex> lock(mutex_);
        std::vector<std::string> out;
        for (const auto& item : items_) {
            if (item.level == level) {
                out.push_back(item.text);
            }
        }
        return out;
    }
    size_t count(tulvar::TraceLevel level, const std::string& text) const
    {
        const auto all = lines(level);
        return static_cast<size_t>(std::count(all.begin(), all.end(), text));
    }
    void clear()
    {
        std::lock_guard<std::mutex> lock(mutex_);
        items_.clear();
    }

private:
    mutable std::mutex mutex_;
    std::vector<tulvar::LogItem> items_;
};

// Flags as a string of '0' and '1', for compact tables of expected flags.
inline std::string flag_string(std::initializer_list<bool> flags)
{
    std::string out;
    for (bool flag : flags) {
        out += flag ? '1' : '0';
    }
    return out;
}

// A controller simulator on a pseudo-terminal with three clusters, an exchange
// driver on its port (no retries), and every log line down to Debug captured.
class ControllerLinkTest : public ::testing::Test
{
protected:
    static constexpr int cluster_count = 3;

    void SetUp() override
    {
        sim = std::make_unique<sim::ControllerSimulator>(cluster_count);
        ASSERT_TRUE(sim->ok()) << sim->error();
        auto logger = tulvar::make_logger("devices_tests", tulvar::Facility::Tests, 0);
        tulvar::init_logging(logger);
        logger->add_log(logs);
        logger->set_log_level(tulvar::TraceLevel::Debug);
        driver = std::make_shared<serial_driver_impl>(morsk::make_serial_driver(nullptr, tulvar::Seconds(15)));
        driver->init(sim->port(), 1000, 0);
    }

    void TearDown() override { tulvar::exit_logging(); }

    std::vector<sim::Bytes> frames_sent() const
    {
        std::vector<sim::Bytes> out;
        for (const auto& frame : sim->frames()) {
            out.push_back(frame.bytes);
        }
        return out;
    }

    std::unique_ptr<sim::ControllerSimulator> sim;
    std::shared_ptr<LogCapture> logs = std::make_shared<LogCapture>();
    std::shared_ptr<serial_driver_impl> driver;
};
