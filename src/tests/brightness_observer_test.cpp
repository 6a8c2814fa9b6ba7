#include "brightness_observer.h"

#include "observer_fixture.h"
#include "sensors_observer.h"

#include "status/status.h"

#include <gtest/gtest.h>

#include <limits>

namespace {

using core_test::clusters;
using core_test::make_config;
using core_test::OutputShape;

constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();
constexpr float kInf = std::numeric_limits<float>::infinity();

// What handle takes from output 0's dimming: the limits truncated, the mode,
// and the manual level clamped to 0..99 and then into the limits.
TEST(BrightnessObserverTest, HandleTakesLimitsModeAndClampedManualLevel)
{
    struct Case
    {
        OutputShape output;
        bool automatic;
        int min_level;
        int max_level;
        int level;
    };
    const Case cases[] = {
        {{true, 20.0f, 80.0f, 0, 50.0f, {}}, true, 20, 80, 0}, // automatic keeps the last manual level
        {{true, 20.0f, 80.0f, 1, 50.7f, {}}, false, 20, 80, 50},
        {{true, 20.0f, 80.0f, 1, 120.0f, {}}, false, 20, 80, 80},
        {{true, 20.0f, 80.0f, 1, -3.0f, {}}, false, 20, 80, 20},
        {{true, 20.0f, 80.0f, 1, 10.0f, {}}, false, 20, 80, 20},
        {{true, 60.0f, 40.0f, 1, 50.0f, {}}, false, 60, 40, 40},
        {{true, 10.9f, 95.2f, 2, 50.7f, {}}, false, 10, 95, 50},  // "schedule" is manual here
        {{false, 20.0f, 80.0f, 5, 99.9f, {}}, false, 20, 80, 80}, // any sign output will do
        {{true, 0.0f, 100.0f, 1, 99.9f, {}}, false, 0, 100, 99},
        // Whatever a client stored: NaN counts as 0, the rest saturates.
        {{true, 20.0f, 80.0f, 1, kNaN, {}}, false, 20, 80, 20},
        {{true, 20.0f, 80.0f, 1, 1e30f, {}}, false, 20, 80, 80},
        {{true, 20.0f, 80.0f, 1, -kInf, {}}, false, 20, 80, 20},
        // Limits are held to the percentages.
        {{true, kNaN, kInf, 1, 50.0f, {}}, false, 0, 100, 50},
        {{true, -kInf, -1e30f, 1, 50.0f, {}}, false, 0, 0, 0},
    };
    for (const Case& c : cases) {
        brightness_observer observer;
        observer.applied = true;
        observer.handle(make_config(c.output));
        const std::string what = std::to_string(c.output.manual_level) + " in " +
                                 std::to_string(c.output.min_level) + ".." +
                                 std::to_string(c.output.max_level);
        EXPECT_FALSE(observer.applied) << what;
        EXPECT_EQ(c.automatic, observer.automatic) << what;
        EXPECT_EQ(c.min_level, observer.min_level) << what;
        EXPECT_EQ(c.max_level, observer.max_level) << what;
        EXPECT_EQ(c.level, observer.level) << what;
    }
}

TEST(BrightnessObserverTest, ConfigurationWithoutOutputsKeepsTheValues)
{
    brightness_observer observer(30, 70);
    observer.level = 44;
    observer.applied = true;
    observer.handle(nullptr);
    EXPECT_TRUE(observer.applied);
    observer.handle(make_config(std::vector<OutputShape>{}));
    EXPECT_FALSE(observer.applied); // the previous brightness is written again
    EXPECT_EQ(30, observer.min_level);
    EXPECT_EQ(70, observer.max_level);
    EXPECT_EQ(44, observer.level);
    EXPECT_TRUE(observer.automatic);
}

// The brightness observer over the real proxy, whose devices the sensors
// observer builds from the same configuration.
class BrightnessWireTest : public ObserverTest
{
protected:
    void take(const std::shared_ptr<VpCfg::CConfig>& config)
    {
        sensors->handle(config);
        brightness->handle(config);
    }

    void SetUp() override
    {
        ObserverTest::SetUp();
        sensors = std::make_shared<sensors_observer>(std::make_shared<VpSts::CStatus>(), proxy, settings);
    }

    std::shared_ptr<sensors_observer> sensors;
    std::shared_ptr<brightness_observer> brightness = std::make_shared<brightness_observer>();
};

// Parameter block of the simulator as the writes leave it: offset 10, slope
// 20, sensitivity 30, minimum, maximum, sampling period 7, flags (bit 0:
// manual).
TEST_F(BrightnessWireTest, AutomaticAndManualWritesFollowTheBroadcastOfNinetyNine)
{
    take(make_config(OutputShape{true, 20.0f, 80.0f, 0, 50.0f, clusters(3)}));
    sim->clear_frames();
    brightness->update(proxy);
    EXPECT_TRUE(brightness->applied);
    EXPECT_EQ((std::vector<std::string>{"broadcast a1 636363", "115200 1 d2 ", "115200 1 a1 141414",
                                        "115200 1 d1 0a141e14500702"}),
              take_frames());

    brightness->update(proxy); // accepted: nothing more until the next configuration
    EXPECT_TRUE(take_frames().empty());

    take(make_config(OutputShape{true, 25.0f, 75.0f, 1, 50.7f, clusters(3)}));
    brightness->update(proxy);
    EXPECT_EQ((std::vector<std::string>{"115200 1 d2 ", "115200 1 d1 0a141e194b0703", "115200 1 a1 323232"}),
              take_frames());
    EXPECT_EQ((sim::Bytes{50, 50, 50}), sim->image_levels());
}

// A manual level above 99 goes out as 99 even when the maximum allows 100:
// the level is held to 0..99 before it is put into the limits.
TEST_F(BrightnessWireTest, ManualLevelAboveNinetyNineGoesOutAsNinetyNine)
{
    take(make_config(OutputShape{true, 20.0f, 100.0f, 1, 150.0f, {}}));
    sim->clear_frames();
    brightness->update(proxy);
    EXPECT_TRUE(brightness->applied);
    EXPECT_EQ(99, brightness->level);
    EXPECT_EQ((std::vector<std::string>{"115200 1 d2 ", "115200 1 d1 0a141e14640703", "115200 1 a1 636363"}),
              take_frames());
    EXPECT_EQ((sim::Bytes{99, 99, 99}), sim->image_levels());
}

// A silent image controller is asked again on every pass until it answers;
// the broadcast goes out once.
TEST_F(BrightnessWireTest, SilentControllerIsRetriedEveryPass)
{
    take(make_config(OutputShape{true, 20.0f, 80.0f, 1, 60.0f, clusters(2)}));
    sim->set_fault(sim::Target::image_controller(), sim::Fault::silent);
    sim->clear_frames();
    brightness->update(proxy);
    EXPECT_FALSE(brightness->applied);
    EXPECT_EQ((std::vector<std::string>{"broadcast a1 636363", "115200 1 d2 "}), take_frames(2));
    brightness->update(proxy);
    EXPECT_FALSE(brightness->applied);
    EXPECT_EQ((std::vector<std::string>{"115200 1 d2 "}), take_frames(1));

    sim->set_fault(sim::Target::image_controller(), sim::Fault::none);
    brightness->update(proxy);
    EXPECT_TRUE(brightness->applied);
    EXPECT_EQ((std::vector<std::string>{"115200 1 d2 ", "115200 1 d1 0a141e14500703", "115200 1 a1 3c3c3c"}),
              take_frames());
    brightness->update(proxy);
    EXPECT_TRUE(take_frames().empty());
}

// Limits from settings stored before they were checked may hold any number
// (the cache hands out the settings' limits, so a minimum stored as -5
// arrives as 4294967291): they go out held to 0..100, never wrapped, and the
// manual level with them.
TEST_F(BrightnessWireTest, LimitsStoredBeforeTheChecksGoOutHeldToThePercentages)
{
    struct Case
    {
        OutputShape output;
        int level;
        std::vector<std::string> frames;
    };
    const Case cases[] = {
        {{true, 4294967291.0f, 80.0f, 0, 50.0f, {}},
         0,
         {"115200 1 d2 ", "115200 1 a1 646464", "115200 1 d1 0a141e64500702"}},
        {{true, 0.0f, 300.0f, 1, 50.0f, {}},
         50,
         {"115200 1 d2 ", "115200 1 d1 0a141e00640703", "115200 1 a1 323232"}},
        {{true, 4294967291.0f, 4294967295.0f, 1, 50.0f, {}},
         100,
         {"115200 1 d2 ", "115200 1 d1 0a141e64640703", "115200 1 a1 646464"}},
    };
    for (const Case& c : cases) {
        const std::string what =
            std::to_string(c.output.min_level) + ".." + std::to_string(c.output.max_level);
        take(make_config(c.output));
        sim->clear_frames();
        brightness->update(proxy);
        EXPECT_TRUE(brightness->applied) << what;
        EXPECT_EQ(c.level, brightness->level) << what;
        EXPECT_EQ(c.frames, take_frames()) << what;
    }
}

// Without clusters the broadcast waits; it goes out on the first pass that
// finds clusters while a write is pending.
TEST_F(BrightnessWireTest, BroadcastWaitsForTheFirstClusters)
{
    take(make_config(OutputShape{true, 20.0f, 80.0f, 0, 50.0f, {}}));
    sim->clear_frames();
    brightness->update(proxy);
    EXPECT_TRUE(brightness->applied);
    EXPECT_TRUE(brightness->broadcast_pending);
    EXPECT_EQ(3u, take_frames().size());

    take(make_config(OutputShape{true, 20.0f, 80.0f, 0, 50.0f, clusters(2)}));
    brightness->update(proxy);
    const auto frames = take_frames();
    ASSERT_FALSE(frames.empty());
    EXPECT_EQ("broadcast a1 636363", frames.front());
    EXPECT_FALSE(brightness->broadcast_pending);
}

} // namespace
