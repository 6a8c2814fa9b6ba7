/*
 * Tests the cluster controller model against the controller simulator: each test builds a model on
 * the fixture's shared driver and makes a status, LED-error or brightness request. It then checks
 * the frames the simulator received, their line speed, the decoded readings and the Error log,
 * where only a silent device leaves a line.
 */
#include "devices/cluster_controller.h"
#include "devices/kvrp2.h"
#include "link_fixture.h"

namespace {

using tulvar::TraceLevel;
using Bytes = std::vector<uint8_t>;

class ClusterControllerTest : public ControllerLinkTest
{
protected:
    std::shared_ptr<cluster_controller> cluster(int address)
    {
        // A new model on the fixture's shared exchange driver at each call.
        return build_cluster_controller(driver, address);
    }
};

TEST_F(ClusterControllerTest, StatusRequestAndReadings)
{
    const auto status = cluster(2)->get_status();
    ASSERT_NE(status, nullptr);
    const auto frames = sim->frames();
    ASSERT_EQ(frames.size(), 1u);
    EXPECT_EQ(frames[0].bytes, encode_pkt(2, 0x8B));
    EXPECT_EQ(frames[0].baud, 38400u);
    EXPECT_DOUBLE_EQ(status->temp_celsius(), 52.16);
    ASSERT_EQ(status->voltage_size(), 6);
    for (int i = 0; i < 3; ++i) {
        EXPECT_DOUBLE_EQ(status->voltage(i), 12.0175) << i;
        EXPECT_DOUBLE_EQ(status->voltage(i + 3), 11.0) << i;
    }
    EXPECT_FALSE(status->error_voltage() || status->error_asi() || status->error_dvi() ||
                 status->error_fpga());
}

TEST_F(ClusterControllerTest, StatusNeedsTwentyOneDataBytes)
{
    Bytes data = sim::ControllerSimulator::default_cluster_status();
    // Twenty data bytes are one short of kvrp2::cluster_status_size and give null; twenty-three,
    // padded with 0xFF, pass, since a cluster reply needs only at least 21.
    data.resize(20);
    sim->set_cluster_status(1, data);
    EXPECT_EQ(cluster(1)->get_status(), nullptr);
    data.resize(23, 0xFF);
    sim->set_cluster_status(1, data);
    EXPECT_NE(cluster(1)->get_status(), nullptr);
}

TEST_F(ClusterControllerTest, LedErrorCounts)
{
    // The counts are big-endian words: 0x0005 gives red 5, 0x0100 gives green 256, and 0x0003
    // gives blue 3.
    sim->set_cluster_led_errors(3, {0x00, 0x05, 0x01, 0x00, 0x00, 0x03, 0x00, 0x00});
    const auto errors = cluster(3)->get_led_errors();
    ASSERT_NE(errors, nullptr);
    // Start byte, address 3, command 0xCC, a zero length low byte first, end byte, then the CRC.
    EXPECT_EQ(sim->frames().at(0).bytes, (Bytes{0x02, 0x03, 0xCC, 0x00, 0x00, 0x03, 0xEC, 0x8B}));
    EXPECT_EQ(errors->red_cnt(), 5);
    EXPECT_EQ(errors->green_cnt(), 256);
    EXPECT_EQ(errors->blue_cnt(), 3);

    // Seven bytes, one short of kvrp2::led_errors_size, give null.
    sim->set_cluster_led_errors(3, {0x00, 0x05, 0x01, 0x00, 0x00, 0x03, 0x00});
    EXPECT_EQ(cluster(3)->get_led_errors(), nullptr);
}

TEST_F(ClusterControllerTest, BrightnessIsBroadcastToAddressZero)
{
    // Whatever the model's own address, the level goes to address 0 at 38400 baud as 99 (0x63)
    // three times. No reply comes back, so the test waits for the frame to reach the simulator.
    cluster(3)->set_brightness(99);
    ASSERT_TRUE(sim->wait_for_frames(1)) << "broadcast 1 never reached the line";
    EXPECT_EQ(sim->frames().at(0).bytes,
              (Bytes{0x02, 0x00, 0xA1, 0x03, 0x00, 0x63, 0x63, 0x63, 0x03, 0x6A, 0xC6}));
    EXPECT_EQ(sim->frames().at(0).baud, 38400u);
    EXPECT_EQ(sim->broadcast_levels(), (Bytes{0x63, 0x63, 0x63}));
    // A level outside 0..100 goes out held to the nearer end, not wrapped.
    cluster(1)->set_brightness(300);
    ASSERT_TRUE(sim->wait_for_frames(2)) << "broadcast 2 never reached the line";
    EXPECT_EQ(sim->broadcast_levels(), (Bytes{100, 100, 100}));
    cluster(1)->set_brightness(-1);
    ASSERT_TRUE(sim->wait_for_frames(3)) << "broadcast 3 never reached the line";
    EXPECT_EQ(sim->broadcast_levels(), (Bytes{0, 0, 0}));
    EXPECT_TRUE(logs->lines(TraceLevel::Error).empty());
}

TEST_F(ClusterControllerTest, AddressKeepsItsLowEightBits)
{
    sim::ControllerSimulator wide(44);
    ASSERT_TRUE(wide.ok());
    driver->init(wide.port(), 1000, 0);
    // Only the low eight bits go out: 300 - 256 = 44, the address the second simulator answers at.
    EXPECT_NE(cluster(300)->get_status(), nullptr);
    EXPECT_EQ(wide.frames().at(0).bytes, encode_pkt(44, 0x8B));
}

TEST_F(ClusterControllerTest, BadRepliesGiveNull)
{
    for (auto fault : {sim::Fault::bad_crc, sim::Fault::wrong_command, sim::Fault::short_reply}) {
        sim->set_fault(sim::Target::cluster(2), fault);
        // Three faults with two requests each make six frames.
        EXPECT_EQ(cluster(2)->get_status(), nullptr) << int(fault);
        EXPECT_EQ(cluster(2)->get_led_errors(), nullptr) << int(fault);
    }
    EXPECT_EQ(frames_sent().size(), 6u);
    EXPECT_TRUE(logs->lines(TraceLevel::Error).empty());
}

TEST_F(ClusterControllerTest, ReplyAddressIsNotCompared)
{
    sim->set_fault(sim::Target::cluster(2), sim::Fault::wrong_address);
    EXPECT_NE(cluster(2)->get_status(), nullptr);
    EXPECT_NE(cluster(2)->get_led_errors(), nullptr);
}

TEST_F(ClusterControllerTest, SilentClusterGivesNullAndLogs)
{
    sim->set_fault(sim::Target::cluster(1), sim::Fault::silent);
    EXPECT_EQ(cluster(1)->get_status(), nullptr);
    // This line comes from the exchange driver, which logs it once per exchange that ends with no
    // reply.
    EXPECT_EQ(logs->lines(TraceLevel::Error), std::vector<std::string>{"failed to receive response"});
}

} // namespace
