#include "readings_pass.h"

#include "brightness_observer.h"
#include "cache.h"
#include "devices/image_controller.h"
#include "lux_table.h"
#include "pool.h"
#include "status/status.h"
#include "tulvar/log.h"

#include <algorithm>
#include <thread>

namespace {

bool has_error(const qm4420::ClusterStatus& status)
{
    return status.error_settings() || status.error_fpga() || status.error_asi() || status.error_pll() ||
           status.error_voltage() || status.error_firmware() || status.error_temp_high() ||
           status.error_temp_crit() || status.error_temp_off() || status.error_dvi();
}

bool has_error(const qm4420::ControllerStatus& status)
{
    return status.error_settings() || status.error_fpga() || status.error_internal_voltage() ||
           status.error_voltage() || status.error_firmware() || status.error_temp_high() ||
           status.error_temp_crit() || status.error_temp_off() || status.error_dvi();
}

// Applies `visit` to each CAN temperature sensor of the list.
template <class Visit> void for_each_temperature_sensor(VpSts::CSensorList& sensors, Visit visit)
{
    for (unsigned i = 0; sensors[i] != nullptr; ++i) {
        if (auto* sensor = dynamic_cast<VpSts::CCANTempSensor*>(sensors[i])) {
            visit(*sensor);
        }
    }
}

void mark_disconnected(VpSts::CCANSensor& sensor)
{
    sensor.SetConnected(false);
    ++sensor.SyncLossCounter;
}

} // namespace

std::uint32_t pixel_share(unsigned height, unsigned width, unsigned interfaces, unsigned index)
{
    if (interfaces == 0) {
        return 0;
    }
    const std::uint32_t pixels = static_cast<std::uint32_t>(height) * static_cast<std::uint32_t>(width);
    std::uint32_t share = pixels / interfaces;
    if (index == interfaces - 1) {
        share += pixels % interfaces;
    }
    return share;
}

readings_pass::readings_pass(readings_inputs inputs, sleeper sleep_for, stop_check stop)
    : in(std::move(inputs)), sleep(std::move(sleep_for)), stopping(std::move(stop))
{
}

void readings_pass::sleep_fully(std::chrono::milliseconds duration)
{
    // Resumed after a signal, so the wait lasts its full time.
    std::this_thread::sleep_for(duration);
}

void readings_pass::put_back_content()
{
    if (owed && in.controller->set_display_content(*owed)) {
        owed.reset();
    }
}

bool readings_pass::end_stopped()
{
    // The display never stays on the pixel test's content.
    put_back_content();
    return false;
}

bool readings_pass::run(unsigned height, unsigned width, bool pixel_test, qm4420::DisplayMode saved_content)
{
    // A new pixel test's write-back takes the place of one still owed.
    if (pixel_test) {
        owed = saved_content;
    }

    auto* output = dynamic_cast<VpSts::ImageControllerOutput*>(in.status->Outputs[0]);
    if (output == nullptr) {
        sleep(idle_wait);
        return false;
    }

    if (stop_asked()) {
        return end_stopped();
    }
    const int brightness = in.controller->get_brightness();
    output->Dimming.Mode = VpSts::DimmingModeType::Manual;
    output->Dimming.Level = static_cast<float>(brightness);
    output->Dimming.ActualLevel = static_cast<float>(in.brightness->level);
    output->Dimming.ThermalScaler = 100.0f;

    VpSts::CDisplayInterfaceList& interfaces = output->DisplayInterfaces;
    const unsigned interface_count = interfaces.size();
    const auto clusters = in.controller->clusters();
    for (unsigned k = 0; k < clusters.size(); ++k) {
        // The sensors observer builds one cluster display interface per
        // cluster controller at the same index; a cluster without one is
        // not read.
        auto* interface = dynamic_cast<VpSts::ClusterControllerDisplayInterface*>(interfaces[k]);
        if (interface == nullptr) {
            continue;
        }
        if (stop_asked()) {
            return end_stopped();
        }
        const auto status = clusters[k]->get_status();
        if (!status) {
            interface->ErrorStatus = true;
            interface->PixelFailureCount = pixel_share(height, width, interface_count, k);
            for_each_temperature_sensor(interface->Sensors, [](VpSts::CCANTempSensor& sensor) {
                mark_disconnected(sensor);
                sensor.TempC = 0;
            });
            continue;
        }
        interface->ErrorStatus = has_error(*status);
        interface->Blank = status->error_temp_off();
        if (pixel_test) {
            if (const auto errors = clusters[k]->get_led_errors()) {
                const int failed = std::max({errors->red_cnt(), errors->green_cnt(), errors->blue_cnt()});
                interface->PixelFailureCount = static_cast<std::uint32_t>(failed);
                interface->PixelFailureTimestamp = time_of_day();
                if (failed > 0) {
                    tulvar::Log(tulvar::TraceLevel::Info)
                        << "led fail count: " << failed << " cluster: " << interface->number;
                }
            }
        }
        const float temperature = static_cast<float>(status->temp_celsius());
        for_each_temperature_sensor(interface->Sensors, [temperature](VpSts::CCANTempSensor& sensor) {
            sensor.SetConnected(true);
            sensor.TempC = temperature;
        });
    }

    put_back_content();

    if (stop_asked()) {
        return false;
    }
    VpSts::CSensorList& sensors = in.status->Sensors;
    if (const auto status = in.controller->get_status()) {
        output->ErrorStatus = has_error(*status);
        for (unsigned i = 0; sensors[i] != nullptr; ++i) {
            auto* sensor = dynamic_cast<VpSts::CCANSensor*>(sensors[i]);
            if (sensor == nullptr) {
                continue;
            }
            sensor->SetConnected(true);
            if (auto* temperature = dynamic_cast<VpSts::CCANTempSensor*>(sensor)) {
                temperature->TempC = static_cast<float>(status->temp_celsius());
            } else if (auto* light = dynamic_cast<VpSts::CCANLightLuxSensor*>(sensor)) {
                // Every light sensor of the list feeds the one pool.
                const int level = status->light_sensor();
                in.light_pool->add(level);
                const int average = in.light_pool->average();
                light->Level = static_cast<float>(level);
                light->TenMinLevel = static_cast<float>(average);
                light->LuxLevel = static_cast<float>(lux_for_level(level));
                light->TenMinLuxLevel = static_cast<float>(lux_for_level(average));
            }
        }
    } else {
        output->ErrorStatus = true;
        for (unsigned j = 0; j < interface_count; ++j) {
            if (auto* interface = dynamic_cast<VpSts::ClusterControllerDisplayInterface*>(interfaces[j])) {
                interface->PixelFailureCount = pixel_share(height, width, interface_count, j);
            }
        }
        for (unsigned i = 0; sensors[i] != nullptr; ++i) {
            auto* sensor = dynamic_cast<VpSts::CCANSensor*>(sensors[i]);
            if (sensor == nullptr) {
                continue;
            }
            mark_disconnected(*sensor);
            if (auto* temperature = dynamic_cast<VpSts::CCANTempSensor*>(sensor)) {
                temperature->TempC = 0;
            } else if (auto* light = dynamic_cast<VpSts::CCANLightLuxSensor*>(sensor)) {
                light->Level = 0;
                light->LuxLevel = 0;
                light->TenMinLevel = 0;
                light->TenMinLuxLevel = 0;
            }
        }
        if (stop_asked()) {
            return false;
        }
        sleep(idle_wait);
    }

    in.documents->set_status(in.status);
    return true;
}
