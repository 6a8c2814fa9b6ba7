#include "devices/cluster_controller.h"

#include "devices/device_exchange.h"

namespace {

constexpr unsigned cluster_baud = 38400;
constexpr uint8_t status_command = 0x8B;
constexpr uint8_t led_errors_command = 0xCC;
constexpr uint8_t brightness_command = 0xA1;
// Brightness goes to every cluster at once, at this address.
constexpr uint8_t broadcast_address = 0;
constexpr size_t status_size = 21;
constexpr size_t led_errors_size = 8;

class cluster_impl : public cluster_controller
{
public:
    cluster_impl(std::shared_ptr<serial_driver> driver, int address)
        : driver_(std::move(driver)), address_(address)
    {
    }

    std::shared_ptr<qm4420::ClusterStatus> get_status() override;
    std::shared_ptr<qm4420::LedErrors> get_led_errors() override;
    void set_brightness(int level) override;

private:
    std::shared_ptr<kvrp2_pkt> read(uint8_t command, size_t size) const
    {
        return read_device(*driver_, cluster_baud, static_cast<uint8_t>(address_), command, size);
    }

    std::shared_ptr<serial_driver> driver_;
    int address_;
};

std::shared_ptr<qm4420::ClusterStatus> cluster_impl::get_status()
{
    const auto reply = read(status_command, status_size);
    if (!reply) {
        return nullptr;
    }
    const auto& d = reply->data;
    auto status = std::make_shared<qm4420::ClusterStatus>();
    status->set_error_firmware(any_bit(d[0], 0x08));
    status->set_error_temp_high(any_bit(d[0], 0x10));
    status->set_error_temp_crit(any_bit(d[0], 0x20));
    status->set_error_dvi(any_bit(d[0], 0x20));
    status->set_error_temp_off(any_bit(d[0], 0x40));
    status->set_power_up_detected(any_bit(d[0], 0x80));
    status->set_error_settings(any_bit(d[1], 0x01));
    status->set_error_fpga(any_bit(d[1], 0x06));
    status->set_error_asi(any_bit(d[1], 0x08) || any_bit(d[0], 0x06));
    status->set_error_pll(any_bit(d[1], 0x10));
    status->set_error_voltage(any_bit(d[1], 0xE0) || any_bit(d[0], 0x01));
    status->set_temp_celsius(temperature_of(read_be16(d, 2)));
    for (size_t at : {4, 6, 8, 15, 17, 19}) {
        status->add_voltage(voltage_of(read_be16(d, at)));
    }
    return status;
}

std::shared_ptr<qm4420::LedErrors> cluster_impl::get_led_errors()
{
    const auto reply = read(led_errors_command, led_errors_size);
    if (!reply) {
        return nullptr;
    }
    auto errors = std::make_shared<qm4420::LedErrors>();
    errors->set_red_cnt(static_cast<int32_t>(read_be16(reply->data, 0)));
    errors->set_green_cnt(static_cast<int32_t>(read_be16(reply->data, 2)));
    errors->set_blue_cnt(static_cast<int32_t>(read_be16(reply->data, 4)));
    return errors;
}

void cluster_impl::set_brightness(int level)
{
    const auto l = static_cast<uint8_t>(level);
    driver_->broadcast(encode_pkt(broadcast_address, brightness_command, {l, l, l}), cluster_baud);
}

} // namespace

std::shared_ptr<cluster_controller> build_cluster_controller(const std::shared_ptr<serial_driver>& driver,
                                                             int address)
{
    return std::make_shared<cluster_impl>(driver, address);
}
