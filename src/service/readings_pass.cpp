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

// The cluster display interface at index k of the output, or null: the
// sensors observer builds one per cluster controller at the same index.
VpSts::ClusterControllerDisplayInterface* cluster_interface(VpSts::ImageControllerOutput& output, unsigned k)
{
    return dynamic_cast<VpSts::ClusterControllerDisplayInterface*>(output.DisplayInterfaces[k]);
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

readings_pass::readings_pass(readings_inputs inputs, sleeper sleep_for, std::shared_ptr<give_way> give)
    : in(std::move(inputs)), sleep(std::move(sleep_for)), way(std::move(give))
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

void readings_pass::start_new_round()
{
    round = {};
    if (way) {
        way->forget_kept_attempts();
    }
}

bool readings_pass::to_give_way() const
{
    return way && (way->stopping() || (step_has_read && way->change_waiting()));
}

bool readings_pass::give_way_now()
{
    // The display never stays on the pixel test's content.
    put_back_content();
    return false;
}

bool readings_pass::run(unsigned height, unsigned width, bool pixel_test, qm4420::DisplayMode saved_content)
{
    step_has_read = false;
    // A new pixel test's write-back takes the place of one still owed.
    if (pixel_test) {
        owed = saved_content;
    }

    auto* output = dynamic_cast<VpSts::ImageControllerOutput*>(in.status->Outputs[0]);
    if (output == nullptr) {
        start_new_round();
        sleep(idle_wait);
        return false;
    }
    // New cluster controllers come with a new output and display interfaces
    // in the status document: what the round read went into the old ones.
    const auto clusters = in.controller->clusters();
    if (clusters != round.clusters) {
        start_new_round();
        round.clusters = clusters;
        round.silent.assign(clusters.size(), false);
    }
    // A note left by an exchange of the pass before the readings (a
    // brightness write) is not about a reading.
    cut_short();

    if (!round.brightness_read) {
        if (to_give_way()) {
            return give_way_now();
        }
        const int brightness = in.controller->get_brightness();
        step_has_read = true;
        if (cut_short()) {
            return give_way_now();
        }
        output->Dimming.Mode = VpSts::DimmingModeType::Manual;
        output->Dimming.Level = static_cast<float>(brightness);
        output->Dimming.ActualLevel = static_cast<float>(in.brightness->level);
        output->Dimming.ThermalScaler = 100.0f;
        round.brightness_read = true;
    }

    if (pixel_test && round.led_counts_due.empty()) {
        round.led_counts_due.assign(clusters.size(), true);
    }
    const unsigned read_before = round.next_cluster;
    while (round.next_cluster < clusters.size()) {
        const unsigned k = round.next_cluster;
        if (to_give_way() || !read_cluster(*output, k, height, width)) {
            return give_way_now();
        }
        ++round.next_cluster;
        // The counts are read with the status, while the test's content
        // shows; when that exchange is cut short, they stay due and the
        // status is not read again.
        if (pixel_test && led_counts_to_read(*output, k) && !read_led_counts(*output, k)) {
            return give_way_now();
        }
    }
    // A pixel test reads every cluster's LED error counts, also of those the
    // round read before it began, but for those it found silent; what an
    // earlier test of the round, cut short, has read is not read again, so
    // that the round comes to its end.
    for (unsigned k = 0; pixel_test && k < read_before; ++k) {
        if (led_counts_to_read(*output, k) && (to_give_way() || !read_led_counts(*output, k))) {
            return give_way_now();
        }
    }

    put_back_content();

    if (to_give_way()) {
        return false;
    }
    const auto status = in.controller->get_status();
    step_has_read = true;
    if (!status && cut_short()) {
        return false;
    }
    if (status) {
        write_controller_status(*output, *status);
    } else {
        write_controller_silent(*output, height, width);
        // A change waiting is taken at once; the round is whole all the same.
        if (!(way && way->asked())) {
            sleep(idle_wait);
        }
    }

    count_sync_losses(*output);
    in.documents->set_status(in.status);
    start_new_round();
    return true;
}

bool readings_pass::read_cluster(VpSts::ImageControllerOutput& output, unsigned k, unsigned height,
                                 unsigned width)
{
    auto* interface = cluster_interface(output, k);
    if (interface == nullptr) {
        return true;
    }
    const auto status = round.clusters[k]->get_status();
    step_has_read = true;
    if (!status && cut_short()) {
        return false;
    }
    if (!status) {
        round.silent[k] = true;
        interface->ErrorStatus = true;
        interface->PixelFailureCount = pixel_share(height, width, output.DisplayInterfaces.size(), k);
        for_each_temperature_sensor(interface->Sensors, [](VpSts::CCANTempSensor& sensor) {
            sensor.SetConnected(false);
            sensor.TempC = 0;
        });
        return true;
    }
    interface->ErrorStatus = has_error(*status);
    interface->Blank = status->error_temp_off();
    const float temperature = static_cast<float>(status->temp_celsius());
    for_each_temperature_sensor(interface->Sensors, [temperature](VpSts::CCANTempSensor& sensor) {
        sensor.SetConnected(true);
        sensor.TempC = temperature;
    });
    return true;
}

bool readings_pass::led_counts_to_read(VpSts::ImageControllerOutput& output, unsigned k)
{
    if (round.led_counts_due[k] && (round.silent[k] || cluster_interface(output, k) == nullptr)) {
        round.led_counts_due[k] = false;
    }
    return round.led_counts_due[k];
}

bool readings_pass::read_led_counts(VpSts::ImageControllerOutput& output, unsigned k)
{
    const auto errors = round.clusters[k]->get_led_errors();
    step_has_read = true;
    if (!errors && cut_short()) {
        return false;
    }
    round.led_counts_due[k] = false;
    // Counts that do not come leave the previous ones.
    if (errors) {
        auto* interface = cluster_interface(output, k);
        const int failed = std::max({errors->red_cnt(), errors->green_cnt(), errors->blue_cnt()});
        interface->PixelFailureCount = static_cast<std::uint32_t>(failed);
        interface->PixelFailureTimestamp = time_of_day();
        if (failed > 0) {
            tulvar::Log(tulvar::TraceLevel::Info)
                << "led fail count: " << failed << " cluster: " << interface->number;
        }
    }
    return true;
}

void readings_pass::count_sync_losses(VpSts::ImageControllerOutput& output)
{
    for (unsigned k = 0; k < round.silent.size(); ++k) {
        if (auto* interface = round.silent[k] ? cluster_interface(output, k) : nullptr) {
            for_each_temperature_sensor(interface->Sensors,
                                        [](VpSts::CCANTempSensor& sensor) { ++sensor.SyncLossCounter; });
        }
    }
}

void readings_pass::write_controller_status(VpSts::ImageControllerOutput& output,
                                            const qm4420::ControllerStatus& status)
{
    output.ErrorStatus = has_error(status);
    VpSts::CSensorList& sensors = in.status->Sensors;
    for (unsigned i = 0; sensors[i] != nullptr; ++i) {
        auto* sensor = dynamic_cast<VpSts::CCANSensor*>(sensors[i]);
        if (sensor == nullptr) {
            continue;
        }
        sensor->SetConnected(true);
        if (auto* temperature = dynamic_cast<VpSts::CCANTempSensor*>(sensor)) {
            temperature->TempC = static_cast<float>(status.temp_celsius());
        } else if (auto* light = dynamic_cast<VpSts::CCANLightLuxSensor*>(sensor)) {
            // Every light sensor of the list feeds the one pool.
            const int level = status.light_sensor();
            in.light_pool->add(level);
            const int average = in.light_pool->average();
            light->Level = static_cast<float>(level);
            light->TenMinLevel = static_cast<float>(average);
            light->LuxLevel = static_cast<float>(lux_for_level(level));
            light->TenMinLuxLevel = static_cast<float>(lux_for_level(average));
        }
    }
}

void readings_pass::write_controller_silent(VpSts::ImageControllerOutput& output, unsigned height,
                                            unsigned width)
{
    output.ErrorStatus = true;
    VpSts::CDisplayInterfaceList& interfaces = output.DisplayInterfaces;
    const unsigned interface_count = interfaces.size();
    for (unsigned j = 0; j < interface_count; ++j) {
        if (auto* interface = cluster_interface(output, j)) {
            interface->PixelFailureCount = pixel_share(height, width, interface_count, j);
        }
    }
    VpSts::CSensorList& sensors = in.status->Sensors;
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
}
