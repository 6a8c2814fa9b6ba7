/*
 * Implements the image controller model. Each getter sends one read to the image controller's
 * fixed address at its line speed and decodes the reply. Each setter sends a write whose reply
 * must be the accepted command. Brightness changes are read-modify-write: the seven-byte
 * light-sensor parameter block is read, its limits and manual flag are changed, and it is written
 * back together with a level write. The controller also keeps the cluster models added to it, so
 * led_fail_count makes one exchange per cluster.
 */
#include "devices/image_controller.h"

#include "devices/device_exchange.h"
#include "devices/kvrp2_commands.h"
#include "devices/status_decoding.h"
#include "settings/settings_checks.h"

#include "tulvar/log.h"

#include <algorithm>

namespace {

// Bit 0 of the parameter block's flags: manual brightness.
constexpr int manual_flag = 0x01;

// Display content codes on the line, indexed by code.
constexpr qm4420::DisplayMode content_codes[] = {qm4420::dvi, qm4420::crash, qm4420::blank,
                                                 qm4420::red, qm4420::green, qm4420::blue};

// Seven bytes in the same order get_light_sensor_params reads them, each value cut to its low 8
// bits.
std::vector<uint8_t> params_block(const qm4420::LightSensorParameters& p)
{
    return {static_cast<uint8_t>(p.offset()),      static_cast<uint8_t>(p.slope()),
            static_cast<uint8_t>(p.sensitivity()), static_cast<uint8_t>(p.minimum()),
            static_cast<uint8_t>(p.maximum()),     static_cast<uint8_t>(p.sampling_period()),
            static_cast<uint8_t>(p.flags())};
}

class image_controller_impl : public image_controller
{
public:
    explicit image_controller_impl(std::shared_ptr<serial_driver> driver) : driver_(std::move(driver)) {}

    std::shared_ptr<qm4420::ControllerStatus> get_status() const override;
    qm4420::DisplayMode get_display_content() const override;
    bool set_display_content(const qm4420::DisplayMode mode) override;
    std::shared_ptr<qm4420::LightSensorParameters> get_light_sensor_params() const override;
    bool set_auto_brightness(int min, int max) override;
    bool set_manual_brightness(int min, int max, int level) override;
    int get_brightness() const override;
    int led_fail_count() const override;
    void add(const std::shared_ptr<cluster_controller>& cluster) override
    {
        cluster_list_.push_back(cluster);
    }
    std::vector<std::shared_ptr<cluster_controller>> clusters() const override { return cluster_list_; }

private:
    std::shared_ptr<kvrp2_pkt> read(uint8_t command, size_t size, data_size rule = data_size::at_least) const
    {
        return read_device(*driver_, kvrp2::image_baud, kvrp2::image_address, command, size, rule);
    }
    // A write whose reply must carry the accepted command.
    bool write(uint8_t command, const std::vector<uint8_t>& data) const
    {
        return exchange(*driver_, kvrp2::image_baud, kvrp2::image_address, command, kvrp2::accepted_command,
                        data) != nullptr;
    }

    std::shared_ptr<serial_driver> driver_;
    std::vector<std::shared_ptr<cluster_controller>> cluster_list_;
};

std::shared_ptr<qm4420::ControllerStatus> image_controller_impl::get_status() const
{
    // The status reply must be exactly image_status_size bytes; unlike the cluster's status, a
    // longer one is refused.
    const auto reply = read(kvrp2::status_command, kvrp2::image_status_size, data_size::exactly);
    if (!reply) {
        return nullptr;
    }
    return std::make_shared<qm4420::ControllerStatus>(controller_status_of(reply->data));
}

qm4420::DisplayMode image_controller_impl::get_display_content() const
{
    const auto reply = read(kvrp2::get_content_command, kvrp2::content_size);
    // Failures and codes past the table's end both give unknown. For example, code 6 gives unknown
    // and code 2 gives blank.
    if (!reply || reply->data[0] >= std::size(content_codes)) {
        return qm4420::unknown;
    }
    return content_codes[reply->data[0]];
}

bool image_controller_impl::set_display_content(const qm4420::DisplayMode mode)
{
    // A mode's position in content_codes is its line code, so red goes out as 3.
    const auto* found = std::find(std::begin(content_codes), std::end(content_codes), mode);
    // `unknown` is sent as the code of normal video.
    const auto code = found == std::end(content_codes) ? 0 : found - std::begin(content_codes);
    return write(kvrp2::set_content_command, {static_cast<uint8_t>(code)});
}

std::shared_ptr<qm4420::LightSensorParameters> image_controller_impl::get_light_sensor_params() const
{
    // Data bytes 0 to 6 are copied in block order, which relies on params_size covering seven
    // bytes.
    const auto reply = read(kvrp2::get_params_command, kvrp2::params_size);
    if (!reply) {
        return nullptr;
    }
    const auto& d = reply->data;
    auto params = std::make_shared<qm4420::LightSensorParameters>();
    params->set_offset(d[0]);
    params->set_slope(d[1]);
    params->set_sensitivity(d[2]);
    params->set_minimum(d[3]);
    params->set_maximum(d[4]);
    params->set_sampling_period(d[5]);
    params->set_flags(d[6]);
    return params;
}

bool image_controller_impl::set_manual_brightness(int min, int max, int level)
{
    // An out-of-range level fails before anything is sent on the line, including the parameter
    // read.
    if (level < 0 || level > 100) {
        return false;
    }
    auto params = get_light_sensor_params();
    if (!params) {
        return false;
    }
    // Limits stored before they were checked are held to the percentages, so
    // neither they nor the level raised to the minimum go out wrapped.
    min = clamp_brightness(min);
    max = clamp_brightness(max);
    params->set_minimum(min);
    params->set_maximum(max);
    // Flag bits other than bit 0, as read from the controller, are kept.
    params->set_flags(params->flags() | manual_flag);
    // The level write is tried only when the block write succeeded, because || short-circuits. If
    // the block is written but the level is not, the block stays changed and false is returned.
    const bool block_written = write(kvrp2::set_params_command, params_block(*params));
    // The level is raised to the clamped minimum: min 30 with level 20 sends 30.
    const int l = std::max(min, level);
    const auto byte = static_cast<uint8_t>(l);
    if (!block_written || !write(kvrp2::set_brightness_command, {byte, byte, byte})) {
        tulvar::Log(tulvar::TraceLevel::Error) << "failed to set brightness to " << l;
        return false;
    }
    tulvar::Log(tulvar::TraceLevel::Verbose) << "set brightness to " << l;
    return true;
}

bool image_controller_impl::set_auto_brightness(int min, int max)
{
    auto params = get_light_sensor_params();
    if (!params) {
        return false;
    }
    // The minimum goes out as the level; both limits are held to the
    // percentages rather than cut to their low 8 bits.
    min = clamp_brightness(min);
    max = clamp_brightness(max);
    const auto byte = static_cast<uint8_t>(min);
    // The reply to the level is not examined; the parameter block decides.
    exchange(*driver_, kvrp2::image_baud, kvrp2::image_address, kvrp2::set_brightness_command,
             kvrp2::accepted_command, {byte, byte, byte});
    params->set_minimum(min);
    params->set_maximum(max);
    // Clearing bit 0 leaves brightness to the sensor between the new limits; the other flag bits
    // stay as read. Only this block write decides the result.
    params->set_flags(params->flags() & ~manual_flag);
    if (!write(kvrp2::set_params_command, params_block(*params))) {
        tulvar::Log(tulvar::TraceLevel::Error) << "failed to set brightness to auto";
        return false;
    }
    tulvar::Log(tulvar::TraceLevel::Verbose) << "set brightness to auto";
    return true;
}

int image_controller_impl::get_brightness() const
{
    // With size 0, any reply that echoes the command passes read_device, so emptiness is checked
    // here. A failure and empty data both give 0, the same as a real level 0.
    const auto reply = read(kvrp2::get_brightness_command, 0);
    return reply && !reply->data.empty() ? reply->data[0] : 0;
}

int image_controller_impl::led_fail_count() const
{
    int sum = 0;
    for (const auto& cluster : cluster_list_) {
        if (const auto errors = cluster->get_led_errors()) {
            // Each cluster adds its worst channel, not the sum of its channels: counts 2, 5 and 1
            // add 5. A cluster whose read fails adds nothing.
            sum += std::max({errors->red_cnt(), errors->green_cnt(), errors->blue_cnt()});
        }
    }
    return sum;
}

} // namespace

std::shared_ptr<image_controller> build_image_controller(const std::shared_ptr<serial_driver>& driver)
{
    return std::make_shared<image_controller_impl>(driver);
}
