#pragma once

#include "controller_simulator.h"
#include "devices/serial_driver_impl.h"

#include "morsk/serial_driver.h"
#include "qm_test/log_capture.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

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
        driver =
            std::make_shared<serial_driver_impl>(morsk::make_serial_driver(nullptr, tulvar::Seconds(15)));
        driver->init(sim->port(), 1000, 0);
    }

    std::vector<sim::Bytes> frames_sent() const
    {
        std::vector<sim::Bytes> out;
        for (const auto& frame : sim->frames()) {
            out.push_back(frame.bytes);
        }
        return out;
    }

    std::unique_ptr<sim::ControllerSimulator> sim;
    qm_test::ScopedLogCapture logs{tulvar::TraceLevel::Debug, "devices_tests"};
    std::shared_ptr<serial_driver_impl> driver;
};
