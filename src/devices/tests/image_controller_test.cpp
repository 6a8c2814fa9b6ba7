/*
 * Tests the image controller model against the controller simulator: the status, brightness,
 * parameter-block and content reads, the content write, and the two brightness writes. Each
 * brightness write first reads the light-sensor block, writes it back with new limits and with bit
 * 0 of its flag byte set for manual or cleared for automatic, and sends the level three times.
 * Requests are checked by their decoded command and data, and results by the simulator's state and
 * the Verbose and Error logs. Bad replies give neutral results without an Error line, and the
 * reply's address is never compared.
 */
#include "devices/image_controller.h"
#include "devices/kvrp2.h"
#include "link_fixture.h"

#include <limits>

namespace {

using tulvar::TraceLevel;
using Bytes = std::vector<uint8_t>;
using Lines = std::vector<std::string>;
// The command and data of each request, in order.
using Requests = std::vector<std::pair<uint8_t, Bytes>>;

class ImageControllerTest : public ControllerLinkTest
{
protected:
    // A new model on the fixture's shared exchange driver at each call.
    std::shared_ptr<image_controller> controller() { return build_image_controller(driver); }

    // The commands and data of the frames the simulator received.
    Requests requests() const
    {
        Requests out;
        for (const auto& frame : frames_sent()) {
            const auto pkt = decode_pkt(frame);
            out.emplace_back(pkt->command, pkt->data);
        }
        return out;
    }
};

TEST_F(ImageControllerTest, StatusRequestAndReadings)
{
    const auto status = controller()->get_status();
    ASSERT_NE(status, nullptr);
    const auto frames = sim->frames();
    ASSERT_EQ(frames.size(), 1u);
    EXPECT_EQ(frames[0].bytes, (Bytes{0x02, 0x01, 0x8B, 0x00, 0x00, 0x03, 0xF2, 0xDC}));
    EXPECT_EQ(frames[0].baud, 115200u);
    EXPECT_DOUBLE_EQ(status->temp_celsius(), 52.16);
    ASSERT_EQ(status->voltage_size(), 6);
    for (double v : status->voltage()) {
        EXPECT_DOUBLE_EQ(v, 12.0175);
    }
    EXPECT_EQ(status->light_sensor(), 0x0123);
    EXPECT_EQ(status->brightness(), 0x40);
}

TEST_F(ImageControllerTest, StatusNeedsExactlyTwentyTwoDataBytes)
{
    // The image status reply must hold exactly kvrp2::image_status_size bytes, so one byte short
    // and one byte over both give null.
    for (size_t size : {21u, 23u}) {
        Bytes data = sim::ControllerSimulator::default_image_status();
        data.resize(size);
        sim->set_image_status(data);
        EXPECT_EQ(controller()->get_status(), nullptr) << size;
    }
}

TEST_F(ImageControllerTest, BrightnessParametersAndContentReads)
{
    sim->set_image_brightness(0x32);
    EXPECT_EQ(controller()->get_brightness(), 0x32);
    const auto params = controller()->get_light_sensor_params();
    ASSERT_NE(params, nullptr);
    EXPECT_EQ(params->offset(), 10);
    EXPECT_EQ(params->slope(), 20);
    EXPECT_EQ(params->sensitivity(), 30);
    EXPECT_EQ(params->minimum(), 5);
    EXPECT_EQ(params->maximum(), 95);
    EXPECT_EQ(params->sampling_period(), 7);
    EXPECT_EQ(params->flags(), 2);

    // Codes 0 to 5 map to display modes; code 6 has no mode and reads as unknown.
    const struct
    {
        uint8_t code;
        qm4420::DisplayMode mode;
    } contents[] = {{0, qm4420::dvi},   {1, qm4420::crash}, {2, qm4420::blank},  {3, qm4420::red},
                    {4, qm4420::green}, {5, qm4420::blue},  {6, qm4420::unknown}};
    for (const auto& c : contents) {
        sim->set_display_content(c.code);
        EXPECT_EQ(controller()->get_display_content(), c.mode) << int(c.code);
    }
    const auto sent = requests();
    // Nine requests: one brightness read, one block read, and one content read for each of the
    // seven codes; only the first three are checked.
    ASSERT_EQ(sent.size(), 9u);
    EXPECT_EQ(sent[0], std::make_pair(uint8_t{0xA2}, Bytes{}));
    EXPECT_EQ(sent[1], std::make_pair(uint8_t{0xD2}, Bytes{}));
    EXPECT_EQ(sent[2], std::make_pair(uint8_t{0xD4}, Bytes{}));
}

TEST_F(ImageControllerTest, SetDisplayContentSendsItsCode)
{
    EXPECT_TRUE(controller()->set_display_content(qm4420::blue));
    EXPECT_EQ(sim->display_content(), 5);
    EXPECT_TRUE(controller()->set_display_content(qm4420::crash));
    EXPECT_EQ(sim->display_content(), 1);
    // unknown goes out as code 0, the same code as dvi.
    EXPECT_TRUE(controller()->set_display_content(qm4420::unknown));
    EXPECT_EQ(sim->display_content(), 0);
    EXPECT_EQ(requests(), (Requests{{0xD3, {5}}, {0xD3, {1}}, {0xD3, {0}}}));
}

TEST_F(ImageControllerTest, ManualBrightnessWritesBlockThenLevel)
{
    // The level 10 is below the minimum 20, so it is raised: 20 is sent and logged. The block
    // keeps the simulator's offset, slope, sensitivity and period (10, 20, 30, 7) and takes the
    // limits, and its flag byte 2 becomes 3 through bit 0. The order is read, block, level.
    EXPECT_TRUE(controller()->set_manual_brightness(20, 80, 10));
    EXPECT_EQ(requests(),
              (Requests{{0xD2, {}}, {0xD1, {10, 20, 30, 20, 80, 7, 0x03}}, {0xA1, {20, 20, 20}}}));
    EXPECT_EQ(logs->lines(TraceLevel::Verbose), Lines{"set brightness to 20"});

    sim->clear_frames();
    EXPECT_TRUE(controller()->set_manual_brightness(20, 80, 90)); // the level is not held to the maximum
    EXPECT_EQ(sim->image_levels(), (Bytes{90, 90, 90}));

    sim->clear_frames();
    // Levels outside 0..100 are refused before anything is sent, and no Error line is written.
    EXPECT_FALSE(controller()->set_manual_brightness(20, 80, 101));
    EXPECT_FALSE(controller()->set_manual_brightness(20, 80, -1));
    EXPECT_TRUE(sim->frames().empty());
    EXPECT_TRUE(logs->lines(TraceLevel::Error).empty());
}

TEST_F(ImageControllerTest, AutomaticBrightnessWritesLevelThenBlock)
{
    // The limits -5 and 120 are held to 0 and 100, and the level sent is the minimum, 0. The order
    // is read, level, block, and the flag byte stays 2.
    EXPECT_TRUE(controller()->set_auto_brightness(-5, 120));
    EXPECT_EQ(requests(), (Requests{{0xD2, {}}, {0xA1, {0, 0, 0}}, {0xD1, {10, 20, 30, 0, 100, 7, 0x02}}}));
    EXPECT_EQ(logs->lines(TraceLevel::Verbose), Lines{"set brightness to auto"});

    // A manual block comes back automatic.
    sim->set_light_params({1, 2, 3, 4, 5, 6, 0xFF});
    sim->clear_frames();
    EXPECT_TRUE(controller()->set_auto_brightness(20, 80));
    // Only the limit bytes 3 and 4 are replaced, and bit 0 of 0xFF is cleared to give 0xFE; the
    // level sent is the new minimum, 20.
    EXPECT_EQ(sim->light_params(), (Bytes{1, 2, 3, 20, 80, 6, 0xFE}));
    EXPECT_EQ(sim->image_levels(), (Bytes{20, 20, 20}));
}

// Limits from settings stored before they were checked may hold any
// number: what goes out is held to 0..100, never cut to its low 8 bits.
TEST_F(ImageControllerTest, LimitsOutsideThePercentagesGoOutHeldToThem)
{
    constexpr int kIntMax = std::numeric_limits<int>::max();
    struct Case
    {
        bool automatic;
        int min;
        int max;
        int level;
        Requests sent;
    };
    // In the first case the minimum INT_MAX goes out as 100, and so does the level, above a
    // maximum of 80 that is not raised. In the second case the maximum -1 goes out as 0, and the
    // level is the minimum, 20.
    const Case cases[] = {
        {true, kIntMax, 80, 0, {{0xD2, {}}, {0xA1, {100, 100, 100}}, {0xD1, {10, 20, 30, 100, 80, 7, 0x02}}}},
        {true, 20, -1, 0, {{0xD2, {}}, {0xA1, {20, 20, 20}}, {0xD1, {10, 20, 30, 20, 0, 7, 0x02}}}},
        {false, -5, 300, 50, {{0xD2, {}}, {0xD1, {10, 20, 30, 0, 100, 7, 0x03}}, {0xA1, {50, 50, 50}}}},
        // The level raised to a minimum that was out of range.
        {false,
         kIntMax,
         80,
         50,
         {{0xD2, {}}, {0xD1, {10, 20, 30, 100, 80, 7, 0x03}}, {0xA1, {100, 100, 100}}}},
    };
    for (const Case& c : cases) {
        const std::string what = std::to_string(c.min) + ".." + std::to_string(c.max);
        sim->clear_frames();
        EXPECT_TRUE(c.automatic ? controller()->set_auto_brightness(c.min, c.max)
                                : controller()->set_manual_brightness(c.min, c.max, c.level))
            << what;
        EXPECT_EQ(requests(), c.sent) << what;
    }
    // A manual write logs the level it sends, so the last case logs 100, not the 50 asked for.
    EXPECT_EQ(logs->lines(TraceLevel::Verbose), (Lines{"set brightness to auto", "set brightness to auto",
                                                       "set brightness to 50", "set brightness to 100"}));
}

TEST_F(ImageControllerTest, BrightnessWriteFailures)
{
    const auto image = sim::Target::image_controller();
    // Parameter block unreadable: nothing is written, nothing logged.
    sim->set_light_params({1, 2, 3, 4, 5, 6});
    EXPECT_FALSE(controller()->set_manual_brightness(20, 80, 50));
    EXPECT_FALSE(controller()->set_auto_brightness(20, 80));
    EXPECT_EQ(requests(), (Requests{{0xD2, {}}, {0xD2, {}}}));
    EXPECT_TRUE(logs->lines(TraceLevel::Error).empty());
    sim->set_light_params(sim::ControllerSimulator::default_light_params());

    // Block refused (manual): the level is not sent.
    sim->clear_frames();
    // A wrong command in reply to the block write stops the manual write before the level is sent.
    sim->set_fault(image, sim::Fault::wrong_command, 0, 1, 0xD1);
    EXPECT_FALSE(controller()->set_manual_brightness(20, 80, 50));
    EXPECT_EQ(requests().size(), 2u);
    EXPECT_EQ(logs->lines(TraceLevel::Error), Lines{"failed to set brightness to 50"});

    // Level lost (manual): the block already switched to manual.
    logs->clear();
    sim->set_fault(image, sim::Fault::bad_crc, 0, 1, 0xA1);
    // The level 10 is raised to the minimum 30, which is what the Error line names; bit 0 shows
    // that the block had already gone out as manual.
    EXPECT_FALSE(controller()->set_manual_brightness(30, 80, 10));
    EXPECT_EQ(logs->lines(TraceLevel::Error), Lines{"failed to set brightness to 30"});
    EXPECT_EQ(sim->light_params()[6] & 1, 1);

    // Level reply is not examined (automatic); the block decides.
    logs->clear();
    sim->set_fault(image, sim::Fault::wrong_command, 0, 1, 0xA1);
    // The reply to the level write is not examined, so a wrong command there still gives true. A
    // short reply to the block write gives false.
    EXPECT_TRUE(controller()->set_auto_brightness(20, 80));
    sim->set_fault(image, sim::Fault::short_reply, 0, 1, 0xD1);
    EXPECT_FALSE(controller()->set_auto_brightness(20, 80));
    EXPECT_EQ(logs->lines(TraceLevel::Error), Lines{"failed to set brightness to auto"});
}

TEST_F(ImageControllerTest, BadRepliesGiveNeutralResults)
{
    auto image = controller();
    for (auto fault : {sim::Fault::bad_crc, sim::Fault::wrong_command, sim::Fault::short_reply}) {
        sim->set_fault(sim::Target::image_controller(), fault);
        EXPECT_EQ(image->get_status(), nullptr) << int(fault);
        EXPECT_EQ(image->get_display_content(), qm4420::unknown) << int(fault);
        EXPECT_EQ(image->get_light_sensor_params(), nullptr) << int(fault);
        EXPECT_EQ(image->get_brightness(), 0) << int(fault);
        EXPECT_FALSE(image->set_display_content(qm4420::red)) << int(fault);
    }
    // Three faults with five requests each make fifteen frames.
    EXPECT_EQ(frames_sent().size(), 15u);
    EXPECT_TRUE(logs->lines(TraceLevel::Error).empty());
}

TEST_F(ImageControllerTest, ReplyAddressIsNotCompared)
{
    sim->set_fault(sim::Target::image_controller(), sim::Fault::wrong_address);
    auto image = controller();
    EXPECT_NE(image->get_status(), nullptr);
    EXPECT_EQ(image->get_brightness(), 0x32);
    EXPECT_TRUE(image->set_display_content(qm4420::red));
    EXPECT_TRUE(image->set_manual_brightness(20, 80, 50));
    EXPECT_TRUE(image->set_auto_brightness(20, 80));
}

TEST_F(ImageControllerTest, SilentControllerGivesNullAndLogs)
{
    sim->set_fault(sim::Target::image_controller(), sim::Fault::silent);
    EXPECT_EQ(controller()->get_status(), nullptr);
    EXPECT_EQ(logs->lines(TraceLevel::Error), Lines{"failed to receive response"});
}

TEST_F(ImageControllerTest, LedFailCountSumsEachClustersLargestCount)
{
    auto image = controller();
    EXPECT_EQ(image->led_fail_count(), 0);
    for (int address = 1; address <= 3; ++address) {
        image->add(build_cluster_controller(driver, address));
    }
    EXPECT_EQ(image->clusters().size(), 3u);
    sim->set_cluster_led_errors(1, {0, 1, 0, 5, 0, 3, 0, 0});
    sim->set_cluster_led_errors(2, {0, 7, 0, 0, 0, 2, 0, 0});
    sim->set_fault(sim::Target::cluster(3), sim::Fault::bad_crc); // adds nothing
    // The counts are cluster 1's 1, 5 and 3 (largest 5) and cluster 2's 7, 0 and 2 (largest 7).
    // Cluster 3's bad reply adds nothing, so the sum is 5 + 7 = 12.
    EXPECT_EQ(image->led_fail_count(), 12);
}

} // namespace
