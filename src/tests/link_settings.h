#pragma once
// A settings store whose serial port is the controller simulator's, without
// retries, so that a silent device costs one read time-out.

#include "settings/app_config.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

inline std::shared_ptr<app_config> settings_on_port(const std::string& settings_path, const std::string& port)
{
    auto settings = build_app_config(settings_path);
    auto stored = settings->get();
    stored->set_serial_port(port);
    stored->set_retries(0);
    EXPECT_TRUE(settings->set(stored));
    return settings;
}
