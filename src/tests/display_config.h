#pragma once
// Configuration documents of a display for the service's tests.

#include "config/config_root.h"

#include <cstdint>
#include <memory>

namespace service_test {

inline std::unique_ptr<VpCfg::CCANTempSensor> temperature_sensor(std::uint32_t address)
{
    auto sensor = std::make_unique<VpCfg::CCANTempSensor>();
    sensor->Address = address;
    return sensor;
}

inline std::unique_ptr<VpCfg::CCANLightLuxSensor> light_sensor(std::uint32_t address)
{
    auto sensor = std::make_unique<VpCfg::CCANLightLuxSensor>();
    sensor->Address = address;
    return sensor;
}

// A display of width x height pixels, dimmed automatically between 20 and
// 80 percent, on `clusters` cluster controllers, each
// with one temperature sensor, and the given number of light-lux sensors
// beside one temperature sensor among the root sensors.
inline std::shared_ptr<VpCfg::CConfig> display_config(unsigned clusters, unsigned width, unsigned height,
                                                      unsigned light_sensors = 1)
{
    auto config = std::make_shared<VpCfg::CConfig>();
    auto output = std::make_unique<VpCfg::ImageControllerOutput>();
    output->SignRect.Width = width;
    output->SignRect.Height = height;
    output->Dimming.MinLevel = 20.0f;
    output->Dimming.MaxLevel = 80.0f;
    for (unsigned i = 0; i < clusters; ++i) {
        auto interface = std::make_unique<VpCfg::ClusterControllerDisplayInterface>();
        interface->Number = 10 + i;
        interface->Sensors.Add(temperature_sensor(i));
        output->DisplayInterfaces.Add(std::move(interface));
    }
    config->Outputs.Add(std::move(output));
    config->Sensors.Add(temperature_sensor(100));
    for (unsigned i = 0; i < light_sensors; ++i) {
        config->Sensors.Add(light_sensor(200 + i));
    }
    return config;
}

} // namespace service_test
