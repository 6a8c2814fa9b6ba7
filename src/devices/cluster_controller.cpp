/*
 * Implements the cluster model over the shared serial driver. Reads go through read_device at the
 * cluster line speed, with the cluster's address cut to 8 bits, and the reply bytes are decoded
 * into status or LED error counts. Brightness goes out as a broadcast frame instead, so the
 * address held here plays no part in it and no reply is examined.
 */
#include "devices/cluster_controller.h"

#include "devices/device_exchange.h"
#include "devices/kvrp2_commands.h"
#include "devices/status_decoding.h"
#include "settings/settings_checks.h"

namespace {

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
        return read_device(*driver_, kvrp2::cluster_baud, static_cast<uint8_t>(address_), command, size);
    }

    std::shared_ptr<serial_driver> driver_;
    int address_;
};

std::shared_ptr<qm4420::ClusterStatus> cluster_impl::get_status()
{
    // The default at_least rule also accepts replies longer than cluster_status_size, and
    // cluster_status_of gets the whole data.
    const auto reply = read(kvrp2::status_command, kvrp2::cluster_status_size);
    if (!reply) {
        return nullptr;
    }
    return std::make_shared<qm4420::ClusterStatus>(cluster_status_of(reply->data));
}

std::shared_ptr<qm4420::LedErrors> cluster_impl::get_led_errors()
{
    const auto reply = read(kvrp2::led_errors_command, kvrp2::led_errors_size);
    if (!reply) {
        return nullptr;
    }
    auto errors = std::make_shared<qm4420::LedErrors>();
    // These are three big-endian words at data offsets 0, 2 and 4. The reads stay in range only
    // while led_errors_size covers six bytes.
    errors->set_red_cnt(static_cast<int32_t>(read_be16(reply->data, 0)));
    errors->set_green_cnt(static_cast<int32_t>(read_be16(reply->data, 2)));
    errors->set_blue_cnt(static_cast<int32_t>(read_be16(reply->data, 4)));
    return errors;
}

void cluster_impl::set_brightness(int level)
{
    // Held to the percentages, as every level the link sends.
    const auto l = static_cast<uint8_t>(clamp_brightness(level));
    // The one clamped level fills all three data bytes. Because it is broadcast, every cluster on
    // the line takes it, whichever model sends it.
    driver_->broadcast(encode_pkt(kvrp2::broadcast_address, kvrp2::set_brightness_command, {l, l, l}),
                       kvrp2::cluster_baud);
}

} // namespace

std::shared_ptr<cluster_controller> build_cluster_controller(const std::shared_ptr<serial_driver>& driver,
                                                             int address)
{
    return std::make_shared<cluster_impl>(driver, address);
}
