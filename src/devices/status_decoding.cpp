#include "devices/status_decoding.h"

#include "devices/device_exchange.h"

#include <initializer_list>

namespace {

// An error flag of a status reply: set when any of its bits is set in the
// first data byte or any of its bits in the second.
template <class Status> struct Flag
{
    void (Status::*set)(bool);
    uint8_t first;
    uint8_t second;
};

using Image = qm4420::ControllerStatus;
using Cluster = qm4420::ClusterStatus;

constexpr Flag<Image> image_flags[] = {
    {&Image::set_error_firmware, 0x02, 0x00},
    {&Image::set_error_temp_high, 0x04, 0x00},
    {&Image::set_error_temp_crit, 0x08, 0x00},
    {&Image::set_error_temp_off, 0x10, 0x00},
    {&Image::set_error_dvi, 0x20, 0x00},
    {&Image::set_power_up_detected, 0x80, 0x00},
    {&Image::set_error_settings, 0x00, 0x01},
    {&Image::set_error_fpga, 0x00, 0x06},
    {&Image::set_error_internal_voltage, 0x00, 0x38},
    {&Image::set_error_voltage, 0x01, 0xC0},
};

constexpr Flag<Cluster> cluster_flags[] = {
    {&Cluster::set_error_firmware, 0x08, 0x00},
    {&Cluster::set_error_temp_high, 0x10, 0x00},
    // One bit stands for both a critical temperature and a video input fault.
    {&Cluster::set_error_temp_crit, 0x20, 0x00},
    {&Cluster::set_error_dvi, 0x20, 0x00},
    {&Cluster::set_error_temp_off, 0x40, 0x00},
    {&Cluster::set_power_up_detected, 0x80, 0x00},
    {&Cluster::set_error_settings, 0x00, 0x01},
    {&Cluster::set_error_fpga, 0x00, 0x06},
    {&Cluster::set_error_asi, 0x06, 0x08},
    {&Cluster::set_error_pll, 0x00, 0x10},
    {&Cluster::set_error_voltage, 0x01, 0xE0},
};

// The flags, the temperature word at d[2] and the supply words at `supplies`.
template <class Status, size_t N>
Status decoded(const Flag<Status> (&flags)[N], const std::vector<uint8_t>& d,
               std::initializer_list<size_t> supplies)
{
    Status status;
    for (const auto& flag : flags) {
        (status.*flag.set)(any_bit(d[0], flag.first) || any_bit(d[1], flag.second));
    }
    status.set_temp_celsius(temperature_of(read_be16(d, 2)));
    for (size_t at : supplies) {
        status.add_voltage(voltage_of(read_be16(d, at)));
    }
    return status;
}

} // namespace

qm4420::ControllerStatus controller_status_of(const std::vector<uint8_t>& data)
{
    auto status = decoded(image_flags, data, {4, 6, 8, 10, 12, 14});
    status.set_light_sensor(static_cast<int32_t>(read_be16(data, 19)));
    status.set_brightness(data[21]);
    return status;
}

qm4420::ClusterStatus cluster_status_of(const std::vector<uint8_t>& data)
{
    // Three supplies, five bytes that are not used, three more supplies.
    return decoded(cluster_flags, data, {4, 6, 8, 15, 17, 19});
}
