#pragma once
// Keeps three things in step with the configuration document: the status
// document's root sensors, status output 0 with its cluster display
// interfaces and their sensors, and the controller proxy's devices (the image
// controller and one cluster controller per cluster display interface).
// Nothing is rebuilt while the configured sensors and display interfaces
// still match what the status document holds, so readings and counters stay.

#include "config_observer.h"

#include <cstddef>
#include <memory>

class app_config;
class image_controller_proxy;
namespace VpCfg {
class CCANLightLuxSensor;
class CCANTempSensor;
class CSensorList;
} // namespace VpCfg
namespace VpSts {
class CCANLightLuxSensor;
class CCANTempSensor;
class CSensorList;
class CStatus;
} // namespace VpSts

class sensors_observer final : public config_observer
{
public:
    // CAN bases added to a configured sensor's address to give the status
    // sensor's resolved address.
    static constexpr int temperature_can_base = 0x42100;
    static constexpr int light_can_base = 0x42010;

    sensors_observer(std::shared_ptr<VpSts::CStatus> status, std::shared_ptr<image_controller_proxy> proxy,
                     std::shared_ptr<app_config> settings, int temperature_base = temperature_can_base,
                     int light_base = light_can_base);

    void handle(const std::shared_ptr<VpCfg::CConfig>& config) override;
    // The readings are the loop's; nothing to do here.
    void update(const std::shared_ptr<image_controller>&) override {}

    // A new status entry for the configured light-lux sensor at `index` of
    // its list.
    std::unique_ptr<VpSts::CCANLightLuxSensor>
    build_light_sensor(std::size_t index, const VpCfg::CCANLightLuxSensor* configured) const;
    // Rebuilds the proxy's devices and status output 0's display interfaces
    // from the configuration's output 0.
    void copy_di_sensors(const std::shared_ptr<VpCfg::CConfig>& config);
    // True when the status list does not match the configured list.
    bool is_sensors_diff(VpCfg::CSensorList* configured, VpSts::CSensorList* status) const;

private:
    std::unique_ptr<VpSts::CCANTempSensor>
    build_temperature_sensor(std::size_t index, const VpCfg::CCANTempSensor* configured) const;
    // Fills the status list with entries for the configured CAN temperature
    // and light-lux sensors; other kinds get none.
    void build_sensors(const VpCfg::CSensorList& configured, VpSts::CSensorList& status) const;
    bool interfaces_changed(const VpCfg::CConfig& config) const;

    std::shared_ptr<VpSts::CStatus> status;
    std::shared_ptr<image_controller_proxy> proxy;
    std::shared_ptr<app_config> settings; // held for the observer's lifetime
    int temperature_base;
    int light_base;
};
