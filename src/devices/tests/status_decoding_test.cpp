#include "devices/kvrp2_commands.h"
#include "devices/status_decoding.h"
#include "link_fixture.h"

namespace {

using Bytes = std::vector<uint8_t>;

// The status data the simulator answers with by default, as the line carries
// it: the image controller's 52.16 degrees, six supplies of 12.0175 V, light
// sensor 291 and brightness 64; a cluster's 52.16 degrees, three supplies of
// 12.0175 V and three of 11 V.
const Bytes image_status = sim::ControllerSimulator::default_image_status();
const Bytes cluster_status = sim::ControllerSimulator::default_cluster_status();

struct FlagCase
{
    uint8_t d0, d1;
    const char* expected;
};

Bytes with_flags(Bytes data, const FlagCase& c)
{
    data[0] = c.d0;
    data[1] = c.d1;
    return data;
}

TEST(ImageStatusBits, FlagsAndFullRangeReadings)
{
    // settings fpga internal_voltage voltage firmware temp_high temp_crit temp_off dvi power_up
    const FlagCase cases[] = {
        {0x00, 0x40, "0001000000"}, {0x00, 0x80, "0001000000"}, {0x01, 0x00, "0001000000"},
        {0x00, 0x08, "0010000000"}, {0x00, 0x20, "0010000000"}, {0x00, 0x02, "0100000000"},
        {0x00, 0x04, "0100000000"}, {0x00, 0x01, "1000000000"}, {0x02, 0x00, "0000100000"},
        {0x04, 0x00, "0000010000"}, {0x08, 0x00, "0000001000"}, {0x10, 0x00, "0000000100"},
        {0x20, 0x00, "0000000010"}, {0x40, 0x00, "0000000000"}, {0x80, 0x00, "0000000001"},
        {0x00, 0x00, "0000000000"}, {0xFF, 0xFF, "1111111111"},
    };
    for (const auto& c : cases) {
        Bytes data = with_flags(image_status, c);
        data[19] = 0xFF; // light sensor is unsigned
        data[20] = 0xFE;
        data[21] = 0xFF;
        const auto s = controller_status_of(data);
        const std::string flags =
            flag_string({s.error_settings(), s.error_fpga(), s.error_internal_voltage(), s.error_voltage(),
                         s.error_firmware(), s.error_temp_high(), s.error_temp_crit(), s.error_temp_off(),
                         s.error_dvi(), s.power_up_detected()});
        EXPECT_EQ(flags, c.expected) << int(c.d0) << " " << int(c.d1);
        EXPECT_EQ(s.light_sensor(), 0xFFFE);
        EXPECT_EQ(s.brightness(), 255);
    }
}

TEST(ImageStatusBits, ReadingsInByteOrder)
{
    ASSERT_EQ(image_status.size(), kvrp2::image_status_size);
    Bytes data = image_status;
    for (size_t i = 0; i < 6; ++i) {
        data[4 + 2 * i] = 0x01;
        data[5 + 2 * i] = static_cast<uint8_t>(0x90 + i); // 0x0190 is 11 V
    }
    data[16] = data[17] = data[18] = 0xFF; // not used
    const auto s = controller_status_of(data);
    EXPECT_DOUBLE_EQ(s.temp_celsius(), 52.16);
    ASSERT_EQ(s.voltage_size(), 6);
    for (int i = 0; i < 6; ++i) {
        EXPECT_DOUBLE_EQ(s.voltage(i), (0x190 + i) * 2.5 * 0.011) << i;
    }
    EXPECT_DOUBLE_EQ(controller_status_of(image_status).voltage(5), 12.0175);
    EXPECT_EQ(s.light_sensor(), 0x0123);
    EXPECT_EQ(s.brightness(), 0x40);
}

TEST(ClusterStatusBits, Flags)
{
    // settings fpga asi pll voltage firmware temp_high temp_crit temp_off dvi power_up
    const FlagCase cases[] = {
        {0x20, 0x00, "00000001010"}, // one bit gives both critical temperature and video input
        {0x02, 0x00, "00100000000"}, {0x04, 0x00, "00100000000"}, {0x00, 0x08, "00100000000"},
        {0x00, 0x20, "00001000000"}, {0x01, 0x00, "00001000000"}, {0x00, 0x06, "01000000000"},
        {0x00, 0x01, "10000000000"}, {0x00, 0x10, "00010000000"}, {0x08, 0x00, "00000100000"},
        {0x10, 0x00, "00000010000"}, {0x40, 0x00, "00000000100"}, {0x80, 0x00, "00000000001"},
        {0x00, 0x40, "00001000000"}, {0x00, 0x80, "00001000000"}, {0x00, 0x00, "00000000000"},
    };
    for (const auto& c : cases) {
        const auto s = cluster_status_of(with_flags(cluster_status, c));
        const std::string flags =
            flag_string({s.error_settings(), s.error_fpga(), s.error_asi(), s.error_pll(), s.error_voltage(),
                         s.error_firmware(), s.error_temp_high(), s.error_temp_crit(), s.error_temp_off(),
                         s.error_dvi(), s.power_up_detected()});
        EXPECT_EQ(flags, c.expected) << int(c.d0) << " " << int(c.d1);
    }
}

TEST(ClusterStatusBits, SixSuppliesSkipTheUnusedBytes)
{
    ASSERT_EQ(cluster_status.size(), kvrp2::cluster_status_size);
    Bytes data = cluster_status;
    for (size_t at = 10; at < 15; ++at) {
        data[at] = 0xFF; // not used
    }
    data.resize(24, 0xFF); // later bytes are not used either
    const auto s = cluster_status_of(data);
    EXPECT_DOUBLE_EQ(s.temp_celsius(), 52.16);
    ASSERT_EQ(s.voltage_size(), 6);
    for (int i = 0; i < 3; ++i) {
        EXPECT_DOUBLE_EQ(s.voltage(i), 12.0175) << i;
        EXPECT_DOUBLE_EQ(s.voltage(i + 3), 11.0) << i;
    }
}

} // namespace
