/*
 * Tests which inputs call for a pixel test, and what starting one does over the real controller
 * proxy and a simulator with one cluster. The table test feeds is_pixel_test_input inputs made by
 * input(). The fixture points a settings store at the simulator's port before the proxy is built
 * over it. Each start_pixel_test case checks its return, the mode it reports as saved, the content
 * the simulator shows afterwards and the frames it received.
 */
#include "pixel_test.h"

#include "content_codes.h"
#include "link_settings.h"

#include "config/config_root.h"
#include "controller_simulator.h"
#include "devices/image_controller_proxy.h"
#include "devices/kvrp2_commands.h"
#include "qm_test/temp_dir.h"

#include <gtest/gtest.h>

#include <memory>

namespace {

// Builds one of the three input kinds the tests use and sets its test-pattern switch and pattern;
// no other kind is passed in.
std::unique_ptr<VpCfg::CInput> input(VpCfg::InputType type, bool enabled, const std::string& pattern)
{
    std::unique_ptr<VpCfg::CInput> made;
    switch (type) {
    case VpCfg::PlayerInput:
        made = std::make_unique<VpCfg::CPlayerInput>();
        break;
    case VpCfg::AnalogInput:
        made = std::make_unique<VpCfg::CAnalogInput>();
        break;
    case VpCfg::DigitalInput:
        made = std::make_unique<VpCfg::CDigitalInput>();
        break;
    }
    made->TestPatterns.Enabled = enabled;
    made->TestPatterns.Pattern = pattern;
    return made;
}

TEST(PixelTestInput, OnlyAnEnabledPlayerWithThePixelTestPatternAsks)
{
    struct Case
    {
        VpCfg::InputType type;
        bool enabled;
        const char* pattern;
        bool asks;
    };
    // Only an enabled player input with the exact pattern asks. A shorter or upper-cased pattern,
    // an empty one, or an analog or digital input with the right pattern does not.
    const Case cases[] = {
        {VpCfg::PlayerInput, true, "vx6_st-pixeltest_lod", true},
        {VpCfg::PlayerInput, false, "vx6_st-pixeltest_lod", false},
        {VpCfg::AnalogInput, true, "vx6_st-pixeltest_lod", false},
        {VpCfg::DigitalInput, true, "vx6_st-pixeltest_lod", false},
        {VpCfg::PlayerInput, true, "vx6_st-pixeltest_lo", false},
        {VpCfg::PlayerInput, true, "VX6_ST-PIXELTEST_LOD", false},
        {VpCfg::PlayerInput, true, "", false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(is_pixel_test_input(*input(c.type, c.enabled, c.pattern)), c.asks)
            << c.type << " " << c.enabled << " " << c.pattern;
    }
}

// The real proxy over the controller simulator.
class StartPixelTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(simulator.ok()) << simulator.error();
        settings = settings_on_port(dir.file("qm4420.conf"), simulator.port());
        proxy = build_image_controller_proxy(settings);
        // The image controller is added to the proxy before any test starts a pixel test through
        // it.
        proxy->add_image_controller();
    }

    const qm_test::TempDir dir{"core_tests"};
    sim::ControllerSimulator simulator{1};
    std::shared_ptr<app_config> settings;
    std::shared_ptr<image_controller_proxy> proxy;
};

TEST_F(StartPixelTest, TwoAskingInputsSaveTheContentFromBeforeTheTest)
{
    VpCfg::CConfig config;
    // The analog input does not ask and both player inputs do, yet one test starts: saved gets
    // blue, the content shown before it, and the display is left on the crash content.
    config.Inputs.Add(input(VpCfg::AnalogInput, true, pixel_test_pattern));
    config.Inputs.Add(input(VpCfg::PlayerInput, true, pixel_test_pattern));
    config.Inputs.Add(input(VpCfg::PlayerInput, true, pixel_test_pattern));
    simulator.set_display_content(line_code(qm4420::blue));

    // saved starts as dvi so that a write by start_pixel_test shows; in the last test it must stay
    // dvi.
    qm4420::DisplayMode saved = qm4420::dvi;
    ASSERT_TRUE(start_pixel_test(config, *proxy, saved));
    EXPECT_EQ(saved, qm4420::blue);
    EXPECT_EQ(simulator.display_content(), line_code(qm4420::crash));
}

// An earlier test's write-back was never taken, so the display still shows
// that test: its owed content is what this test saves, without a read.
TEST_F(StartPixelTest, ContentStillOwedIsSavedWithoutReadingTheDisplay)
{
    VpCfg::CConfig config;
    config.Inputs.Add(input(VpCfg::PlayerInput, true, pixel_test_pattern));
    simulator.set_display_content(line_code(qm4420::crash));

    qm4420::DisplayMode saved = qm4420::dvi;
    // With blue passed as still owed, saved takes it instead of what the display shows, and the
    // single frame sent carries the set-content command in its third byte.
    ASSERT_TRUE(start_pixel_test(config, *proxy, saved, qm4420::blue));
    EXPECT_EQ(saved, qm4420::blue);
    EXPECT_EQ(simulator.display_content(), line_code(qm4420::crash));
    const auto frames = simulator.frames();
    ASSERT_EQ(frames.size(), 1u);
    EXPECT_EQ(frames[0].bytes.at(2), kvrp2::set_content_command);
}

TEST_F(StartPixelTest, ConfigurationWithoutAskingInputLeavesTheDisplayAlone)
{
    VpCfg::CConfig config;
    config.Inputs.Add(input(VpCfg::PlayerInput, false, pixel_test_pattern));
    simulator.set_display_content(line_code(qm4420::green));

    qm4420::DisplayMode saved = qm4420::dvi;
    // A disabled player asks for nothing: false is returned and not one frame reaches the
    // simulator.
    EXPECT_FALSE(start_pixel_test(config, *proxy, saved));
    EXPECT_EQ(saved, qm4420::dvi);
    EXPECT_TRUE(simulator.frames().empty());
}

} // namespace
