#include "readings_pass.h"

#include "brightness_observer.h"
#include "cache.h"
#include "core_service.h"
#include "pool.h"
#include "sensors_observer.h"

#include "content_codes.h"
#include "display_config.h"
#include "link_settings.h"
#include "status_parts.h"

#include "config/config_root.h"
#include "controller_simulator.h"
#include "devices/image_controller_proxy.h"
#include "devices/kvrp2.h"
#include "devices/kvrp2_commands.h"
#include "devices/status_decoding.h"
#include "qm_test/log_capture.h"
#include "qm_test/temp_dir.h"
#include "status/status.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace {

using service_test::cluster_sensor;
using service_test::display_config;
using service_test::interface_of;
using service_test::output_of;
using sim::ControllerSimulator;
using sim::Target;
using tulvar::TraceLevel;

constexpr int kClusters = 7;
// A pass with nothing to read from waits 5 s, once: written out here, so
// that a pass that waits longer, or shorter, fails.
const std::vector<std::chrono::milliseconds> one_idle_wait{std::chrono::seconds(5)};

// The waits a pass took, as a failure shows them.
std::string waits_text(const std::vector<std::chrono::milliseconds>& waits)
{
    std::string text = "waits:";
    for (const auto& wait : waits) {
        text += " " + std::to_string(wait.count()) + " ms";
    }
    return text;
}

sim::Bytes with_byte(sim::Bytes bytes, std::size_t at, std::uint8_t value)
{
    bytes.at(at) = value;
    return bytes;
}

// An image-controller status reply whose light sensor reads `level`.
sim::Bytes image_status_with_light(unsigned level)
{
    auto bytes = ControllerSimulator::default_image_status();
    bytes.at(19) = static_cast<std::uint8_t>(level >> 8);
    bytes.at(20) = static_cast<std::uint8_t>(level & 0xFF);
    return bytes;
}

float cluster_temperature()
{
    return static_cast<float>(
        cluster_status_of(ControllerSimulator::default_cluster_status()).temp_celsius());
}

float image_temperature()
{
    return static_cast<float>(
        controller_status_of(ControllerSimulator::default_image_status()).temp_celsius());
}

// The controller simulator with seven clusters on a pseudo-terminal, the real
// proxy over it, the status document built by the sensors observer from a
// configuration, and the readings step storing into a real cache. Waits are
// recorded instead of slept.
class ReadingsPassTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(simulator.ok()) << simulator.error();
        settings = settings_on_port(dir.file("qm4420.conf"), simulator.port());
        // The exchanges ask the same question as the step, as in the loop.
        proxy = build_image_controller_proxy(settings, way);
        sensors = std::make_shared<sensors_observer>(status, proxy, settings);
        store_into("config.xml");
    }

    // A new readings step object storing into a new cache over the file.
    void store_into(const std::string& config_file)
    {
        documents = buildCache(settings, dir.file(config_file));
        readings.emplace(
            readings_inputs{status, proxy, light_pool, brightness, documents},
            [this](std::chrono::milliseconds wait) { waits.push_back(wait); }, way);
    }

    void configure(const std::shared_ptr<VpCfg::CConfig>& config)
    {
        sensors->handle(config);
        brightness->handle(config);
        extract_height_and_width(config, height, width);
    }

    // One step of the one readings step object that the loop keeps from
    // pass to pass, with a check that says "give way" from its
    // `stop_from`-th question of this step on (never when negative).
    bool pass(bool pixel_test = false, qm4420::DisplayMode saved = qm4420::dvi, int stop_from = -1)
    {
        asked = 0;
        stop_at = stop_from;
        return readings->run(height, width, pixel_test, saved);
    }

    VpSts::ImageControllerOutput& output()
    {
        return dynamic_cast<VpSts::ImageControllerOutput&>(*status->Outputs[0]);
    }
    VpSts::ClusterControllerDisplayInterface& interface(unsigned index)
    {
        return dynamic_cast<VpSts::ClusterControllerDisplayInterface&>(*output().DisplayInterfaces[index]);
    }
    VpSts::CCANTempSensor& interface_sensor(unsigned index)
    {
        return dynamic_cast<VpSts::CCANTempSensor&>(*interface(index).Sensors[0]);
    }
    VpSts::CCANTempSensor& root_temperature()
    {
        return dynamic_cast<VpSts::CCANTempSensor&>(*status->Sensors[0]);
    }
    VpSts::CCANLightLuxSensor& root_light(unsigned index)
    {
        return dynamic_cast<VpSts::CCANLightLuxSensor&>(*status->Sensors[1 + index]);
    }
    // The requests with the command; with a line speed, only those sent at
    // it (the image controller and cluster 1 share an address).
    std::size_t requests_of(std::uint8_t command, unsigned baud = 0)
    {
        std::size_t count = 0;
        for (const auto& frame : simulator.frames()) {
            if (frame.bytes.size() > 2 && frame.bytes[2] == command && (baud == 0 || frame.baud == baud)) {
                ++count;
            }
        }
        return count;
    }

    // The requests of cluster `address` with the command, at the clusters'
    // line speed.
    std::size_t requests_to_cluster(std::uint8_t address, std::uint8_t command)
    {
        std::size_t count = 0;
        for (const auto& frame : simulator.frames()) {
            count += frame.baud == kvrp2::cluster_baud && frame.bytes.size() > 2 &&
                             frame.bytes[1] == address && frame.bytes[2] == command
                         ? 1
                         : 0;
        }
        return count;
    }

    void set_retries(unsigned retries)
    {
        auto stored = settings->get();
        stored->set_retries(retries);
        ASSERT_TRUE(settings->set(stored));
        proxy->init();
    }

    const qm_test::TempDir dir{"core_tests"};
    qm_test::ScopedLogCapture logs{TraceLevel::Info, "core_tests"};
    ControllerSimulator simulator{kClusters};
    std::shared_ptr<app_config> settings;
    std::shared_ptr<image_controller_proxy> proxy;
    std::shared_ptr<cache> documents;
    std::shared_ptr<VpSts::CStatus> status = std::make_shared<VpSts::CStatus>();
    std::shared_ptr<pool_impl> light_pool = std::make_shared<pool_impl>(400);
    std::shared_ptr<brightness_observer> brightness = std::make_shared<brightness_observer>();
    std::shared_ptr<sensors_observer> sensors;
    unsigned height = 0;
    unsigned width = 0;
    std::vector<std::chrono::milliseconds> waits;
    int asked = 0;
    int stop_at = -1;
    // Whether a change waits to be taken, for every question of the step.
    bool change_waiting = false;
    std::shared_ptr<give_way> way = std::make_shared<give_way>(
        [this] { return stop_at >= 0 && ++asked > stop_at; }, [this] { return change_waiting; });
    std::optional<readings_pass> readings;
};

TEST_F(ReadingsPassTest, AnsweringControllersFillTheDocumentAndTheCacheWithoutWaiting)
{
    configure(display_config(kClusters, 64, 32));
    simulator.set_image_brightness(42);
    brightness->level = 37;
    ASSERT_TRUE(pass());

    EXPECT_TRUE(waits.empty());
    EXPECT_EQ(output().Dimming.Mode, VpSts::DimmingModeType::Manual);
    EXPECT_EQ(output().Dimming.Level, 42.0f);
    EXPECT_EQ(output().Dimming.ActualLevel, 37.0f);
    EXPECT_EQ(output().Dimming.ThermalScaler, 100.0f);
    EXPECT_FALSE(output().ErrorStatus);
    for (unsigned k = 0; k < kClusters; ++k) {
        SCOPED_TRACE(k);
        EXPECT_FALSE(interface(k).ErrorStatus);
        EXPECT_FALSE(interface(k).Blank);
        EXPECT_TRUE(interface_sensor(k).Connected);
        EXPECT_EQ(interface_sensor(k).TempC, cluster_temperature());
    }
    EXPECT_TRUE(root_temperature().Connected);
    EXPECT_EQ(root_temperature().TempC, image_temperature());
    // Outside a pixel test no LED error counts are asked for.
    EXPECT_EQ(requests_of(kvrp2::led_errors_command), 0u);

    const auto stored = documents->get_status();
    ASSERT_NE(stored, nullptr);
    const auto* stored_output = dynamic_cast<VpSts::ImageControllerOutput*>(stored->Outputs[0]);
    ASSERT_NE(stored_output, nullptr);
    EXPECT_EQ(stored_output->Dimming.Level, 42.0f);
    EXPECT_EQ(stored_output->DisplayInterfaces.size(), unsigned(kClusters));
}

TEST_F(ReadingsPassTest, EveryLightSensorFeedsTheOnePoolAndReportsLux)
{
    configure(display_config(1, 10, 10, 2));
    light_pool->add(1); // an average of 1 so far
    simulator.set_image_status(image_status_with_light(25));
    ASSERT_TRUE(pass());

    // 201 values from the first reading, then one per light sensor.
    EXPECT_EQ(light_pool->size(), 203u);
    for (unsigned i = 0; i < 2; ++i) {
        SCOPED_TRACE(i);
        EXPECT_TRUE(root_light(i).Connected);
        EXPECT_EQ(root_light(i).Level, 25.0f);
        EXPECT_EQ(root_light(i).LuxLevel, 2625.0f);
        EXPECT_EQ(root_light(i).TenMinLevel, 1.0f);
        EXPECT_EQ(root_light(i).TenMinLuxLevel, 8.0f);
    }
}

TEST_F(ReadingsPassTest, SilentImageControllerSharesThePixelsAndZeroesTheSensorsAfterAWait)
{
    configure(display_config(kClusters, 1920, 1080));
    simulator.set_image_status(image_status_with_light(30));
    ASSERT_TRUE(pass());
    ASSERT_TRUE(root_light(0).Connected);
    const std::size_t pool_before = light_pool->size();

    simulator.set_fault(Target::image_controller(), sim::Fault::silent);
    ASSERT_TRUE(pass());

    EXPECT_TRUE(output().ErrorStatus);
    for (unsigned k = 0; k < kClusters; ++k) {
        SCOPED_TRACE(k);
        EXPECT_EQ(interface(k).PixelFailureCount, k + 1 < kClusters ? 296228u : 296232u);
    }
    EXPECT_FALSE(root_temperature().Connected);
    EXPECT_EQ(root_temperature().SyncLossCounter, 1);
    EXPECT_EQ(root_temperature().TempC, 0.0f);
    EXPECT_FALSE(root_light(0).Connected);
    EXPECT_EQ(root_light(0).SyncLossCounter, 1);
    for (float value : {root_light(0).Level, root_light(0).LuxLevel, root_light(0).TenMinLevel,
                        root_light(0).TenMinLuxLevel}) {
        EXPECT_EQ(value, 0.0f);
    }
    EXPECT_EQ(light_pool->size(), pool_before);
    EXPECT_EQ(waits, one_idle_wait) << waits_text(waits);
    ASSERT_NE(documents->get_status(), nullptr);
}

TEST_F(ReadingsPassTest, ClusterThatFallsSilentIsFlaggedAndRecoversKeepingItsLossCount)
{
    configure(display_config(kClusters, 1920, 1080));
    const Target silent = Target::cluster(3);
    simulator.set_fault(silent, sim::Fault::silent);
    for (int i = 0; i < 2; ++i) {
        ASSERT_TRUE(pass());
    }
    EXPECT_TRUE(interface(2).ErrorStatus);
    EXPECT_EQ(interface(2).PixelFailureCount, 296228u);
    EXPECT_FALSE(interface_sensor(2).Connected);
    EXPECT_EQ(interface_sensor(2).SyncLossCounter, 2);
    EXPECT_EQ(interface_sensor(2).TempC, 0.0f);
    // The others were read as usual.
    EXPECT_FALSE(interface(1).ErrorStatus);
    EXPECT_TRUE(interface_sensor(3).Connected);
    EXPECT_TRUE(waits.empty());

    simulator.set_fault(silent, sim::Fault::none);
    ASSERT_TRUE(pass());
    EXPECT_FALSE(interface(2).ErrorStatus);
    EXPECT_TRUE(interface_sensor(2).Connected);
    EXPECT_EQ(interface_sensor(2).TempC, cluster_temperature());
    EXPECT_EQ(interface_sensor(2).SyncLossCounter, 2);
}

TEST_F(ReadingsPassTest, ErrorFlagsExceptPowerUpMarkTheClusterAndTheOutput)
{
    struct Case
    {
        const char* name;
        std::uint8_t first_byte;
        bool error;
        bool blank;
    };
    // Bits of the first status byte: 0x40 temperature off, 0x80 power-up,
    // 0x08 firmware (cluster); 0x02 firmware, 0x80 power-up (image controller).
    const Case cluster_cases[] = {
        {"temperature off", 0x40, true, true},
        {"power-up only", 0x80, false, false},
        {"firmware", 0x08, true, false},
        {"none", 0x00, false, false},
    };
    const Case image_cases[] = {
        {"power-up only", 0x80, false, false},
        {"firmware", 0x02, true, false},
    };
    configure(display_config(1, 10, 10));
    for (const Case& c : cluster_cases) {
        SCOPED_TRACE(c.name);
        simulator.set_cluster_status(
            1, with_byte(ControllerSimulator::default_cluster_status(), 0, c.first_byte));
        ASSERT_TRUE(pass());
        EXPECT_EQ(interface(0).ErrorStatus, c.error);
        EXPECT_EQ(interface(0).Blank, c.blank);
    }
    for (const Case& c : image_cases) {
        SCOPED_TRACE(c.name);
        simulator.set_image_status(with_byte(ControllerSimulator::default_image_status(), 0, c.first_byte));
        ASSERT_TRUE(pass());
        EXPECT_EQ(output().ErrorStatus, c.error);
    }
}

sim::Bytes led_errors(unsigned red, unsigned green, unsigned blue)
{
    sim::Bytes bytes(kvrp2::led_errors_size, 0);
    const unsigned counts[] = {red, green, blue};
    for (unsigned i = 0; i < 3; ++i) {
        bytes[2 * i] = static_cast<std::uint8_t>(counts[i] >> 8);
        bytes[2 * i + 1] = static_cast<std::uint8_t>(counts[i] & 0xFF);
    }
    return bytes;
}

TEST_F(ReadingsPassTest, PixelTestTakesTheLargestLedCountLogsItAndRestoresTheContent)
{
    configure(display_config(2, 10, 10));
    simulator.set_cluster_led_errors(1, led_errors(3, 7, 5));
    simulator.set_cluster_led_errors(2, led_errors(0, 0, 0));
    simulator.set_display_content(line_code(qm4420::crash));
    logs->clear();
    ASSERT_TRUE(pass(true, qm4420::blue));

    EXPECT_EQ(interface(0).PixelFailureCount, 7u);
    EXPECT_EQ(interface(1).PixelFailureCount, 0u);
    for (unsigned k = 0; k < 2; ++k) {
        const std::string& stamp = interface(k).PixelFailureTimestamp;
        EXPECT_EQ(stamp.size(), std::string("2021-12-03T14:05:09Z").size()) << stamp;
        EXPECT_EQ(stamp.back(), 'Z');
    }
    EXPECT_EQ(logs->lines(TraceLevel::Info), std::vector<std::string>{"led fail count: 7 cluster: 10"});
    EXPECT_EQ(simulator.display_content(), line_code(qm4420::blue));

    // A cluster that gives no counts keeps what it had.
    simulator.set_fault(Target::cluster(1), sim::Fault::silent, 0, -1, kvrp2::led_errors_command);
    const std::string stamp = interface(0).PixelFailureTimestamp;
    ASSERT_TRUE(pass(true, qm4420::dvi));
    EXPECT_EQ(interface(0).PixelFailureCount, 7u);
    EXPECT_EQ(interface(0).PixelFailureTimestamp, stamp);
}

// A stop cuts the step short before its next reading: nothing further is
// asked of the controllers, nothing is stored, and a pixel test's content is
// back on the display all the same. The step asks before the brightness,
// before each cluster and before the image controller's status; a stop that
// comes at the last question stores no status document half read. Each case
// starts a round of its own.
TEST_F(ReadingsPassTest, StopEndsTheStepAndPutsThePixelTestContentBack)
{
    configure(display_config(3, 10, 10));
    struct Case
    {
        int stop_at;
        std::size_t led_requests;
        const char* where;
    };
    const Case cases[] = {
        {0, 0, "before the brightness"},
        {2, 1, "before the second cluster"},
        {4, 3, "before the image controller's status"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.where);
        readings->start_new_round();
        simulator.set_display_content(line_code(qm4420::crash));
        simulator.clear_frames();
        EXPECT_FALSE(pass(true, qm4420::blue, c.stop_at));
        EXPECT_EQ(simulator.display_content(), line_code(qm4420::blue));
        EXPECT_EQ(requests_of(kvrp2::led_errors_command), c.led_requests);
        EXPECT_EQ(requests_of(kvrp2::status_command, kvrp2::image_baud), 0u);
        EXPECT_EQ(nullptr, documents->get_status());
    }
}

// A step that gives way keeps its round: the next step reads on from where
// it stopped, with what it has read so far, and stores the round once it is
// whole; the step after that starts a new round.
TEST_F(ReadingsPassTest, StepThatGaveWayIsGoneOnWithByTheNext)
{
    configure(display_config(3, 10, 10));
    struct Case
    {
        int stop_at;
        const char* where;
        std::size_t brightness_reads, cluster_reads;
    };
    const Case cases[] = {
        {2, "before the second cluster", 0, 2},
        {4, "before the image controller's status", 0, 0},
        {0, "before the brightness", 1, 3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.where);
        readings->start_new_round();
        ASSERT_FALSE(pass(false, qm4420::dvi, c.stop_at));
        ASSERT_EQ(documents->get_status(), nullptr);
        simulator.clear_frames();
        ASSERT_TRUE(pass());
        EXPECT_EQ(requests_of(kvrp2::get_brightness_command), c.brightness_reads);
        EXPECT_EQ(requests_of(kvrp2::status_command, kvrp2::cluster_baud), c.cluster_reads);
        EXPECT_EQ(requests_of(kvrp2::status_command, kvrp2::image_baud), 1u);
        // The whole round was stored, the clusters read before included.
        const auto stored = documents->get_status();
        ASSERT_NE(stored, nullptr);
        for (unsigned k = 0; k < 3; ++k) {
            const auto* sensor = cluster_sensor(*stored, k);
            ASSERT_NE(sensor, nullptr);
            EXPECT_TRUE(sensor->Connected) << k;
            EXPECT_EQ(sensor->TempC, cluster_temperature()) << k;
        }
        simulator.clear_frames();
        ASSERT_TRUE(pass());
        EXPECT_EQ(requests_of(kvrp2::get_brightness_command), 1u);
        EXPECT_EQ(requests_of(kvrp2::status_command, kvrp2::cluster_baud), 3u);
        store_into("config-" + std::to_string(c.stop_at) + ".xml");
    }
}

// A pixel test that begins in the middle of a round reads the LED error
// counts of every cluster, those the round read before it too, without
// reading their status again. Pixel tests
// that follow one another, each cut short after one reading, go on with the
// counts still due rather than starting again: each cluster's counts are
// read once and the round comes to its end.
TEST_F(ReadingsPassTest, PixelTestsBegunInTheMiddleOfARoundReadEveryClustersCountsOnce)
{
    configure(display_config(3, 10, 10));
    simulator.set_cluster_led_errors(1, {0, 3, 0, 7, 0, 5, 0, 0});
    ASSERT_FALSE(pass(false, qm4420::dvi, 3)); // before the third cluster
    simulator.clear_frames();
    ASSERT_TRUE(pass(true, qm4420::blue));
    EXPECT_EQ(requests_of(kvrp2::led_errors_command), 3u);
    // The clusters read before are asked for their counts only.
    EXPECT_EQ(requests_of(kvrp2::status_command, kvrp2::cluster_baud), 1u);
    EXPECT_EQ(interface(0).PixelFailureCount, 7u);
    EXPECT_EQ(simulator.display_content(), line_code(qm4420::blue));

    ASSERT_FALSE(pass(false, qm4420::dvi, 2)); // before the second cluster
    simulator.clear_frames();
    int steps = 0;
    while (!pass(true, qm4420::blue, 1)) {
        ASSERT_LT(++steps, 10) << "the round does not come to its end";
    }
    EXPECT_EQ(requests_of(kvrp2::led_errors_command), 3u);
    EXPECT_EQ(requests_of(kvrp2::status_command, kvrp2::image_baud), 1u);
    EXPECT_EQ(simulator.display_content(), line_code(qm4420::blue));
}

// An exchange with a silent cluster that gives way is no answer of the
// cluster: nothing is written of it and nothing stored. The next step asks
// it again, for the attempts the settings leave, and only then counts it as
// silent, once.
TEST_F(ReadingsPassTest, ExchangeThatGaveWayIsNoFailureAndGoesOnWithItsAttempts)
{
    set_retries(2);
    configure(display_config(3, 10, 10));
    simulator.set_fault(Target::cluster(2), sim::Fault::silent);
    const auto asked_of_cluster_2 = [&] { return requests_to_cluster(2, kvrp2::status_command); };

    // Asked before the brightness, the first and the second cluster; the
    // fourth question comes after the second cluster's first attempt.
    ASSERT_FALSE(pass(false, qm4420::dvi, 3));
    EXPECT_EQ(asked_of_cluster_2(), 1u);
    EXPECT_FALSE(interface(1).ErrorStatus);
    EXPECT_EQ(interface_sensor(1).SyncLossCounter, 0);
    EXPECT_EQ(interface(1).PixelFailureCount, 0u);
    EXPECT_EQ(documents->get_status(), nullptr);

    ASSERT_TRUE(pass());
    EXPECT_EQ(asked_of_cluster_2(), 3u);
    EXPECT_TRUE(interface(1).ErrorStatus);
    EXPECT_EQ(interface_sensor(1).SyncLossCounter, 1);
    EXPECT_FALSE(interface_sensor(1).Connected);
    EXPECT_TRUE(interface_sensor(2).Connected);
    EXPECT_NE(documents->get_status(), nullptr);
}

// A change waits at every question, as under a stream of changes faster than
// any exchange, and every pass first writes the brightness to an image
// controller that has fallen silent, as the loop does after each change: that
// write makes one attempt a pass, and every step still asks one controller
// once. So the round comes to its end after as many steps as it has
// attempts, and stores the image controller as silent, every cluster read
// and the silent cluster asked as often as the retries say.
TEST_F(ReadingsPassTest, ChangeWaitingAtEveryQuestionStillTakesTheRoundOneAttemptFurtherEachStep)
{
    set_retries(2);
    const auto config = display_config(4, 10, 10);
    configure(config);
    ASSERT_TRUE(pass());
    ASSERT_FALSE(output().ErrorStatus);
    simulator.set_fault(Target::image_controller(), sim::Fault::silent);
    simulator.set_fault(Target::cluster(3), sim::Fault::silent);
    simulator.clear_frames();
    change_waiting = true;

    // The brightness and the image controller's status, three attempts each;
    // three attempts of the silent cluster, one of each other.
    const unsigned attempts_in_round = 3 + 3 + 3 + 3;
    unsigned steps = 0;
    bool stored = false;
    while (!stored && steps < 3 * attempts_in_round) {
        brightness->handle(config);
        brightness->update(proxy);
        stored = pass();
        ++steps;
    }
    ASSERT_TRUE(stored) << "no status stored after " << steps << " steps";
    EXPECT_EQ(steps, attempts_in_round);
    EXPECT_EQ(requests_of(kvrp2::get_params_command), steps);
    EXPECT_EQ(requests_of(kvrp2::get_brightness_command), 3u);
    EXPECT_EQ(requests_of(kvrp2::status_command, kvrp2::image_baud), 3u);
    for (std::uint8_t address = 1; address <= 4; ++address) {
        EXPECT_EQ(requests_to_cluster(address, kvrp2::status_command), address == 3 ? 3u : 1u) << +address;
    }
    EXPECT_TRUE(waits.empty());

    const auto stored_status = documents->get_status();
    ASSERT_NE(stored_status, nullptr);
    ASSERT_NE(output_of(*stored_status), nullptr);
    EXPECT_TRUE(output_of(*stored_status)->ErrorStatus);
    for (unsigned k = 0; k < 4; ++k) {
        const auto* interface = interface_of(*stored_status, k);
        ASSERT_NE(interface, nullptr);
        EXPECT_EQ(interface->PixelFailureCount, 25u) << k;
        EXPECT_EQ(interface->ErrorStatus, k == 2) << k;
    }
    EXPECT_EQ(interface_sensor(2).SyncLossCounter, 1);
    EXPECT_FALSE(root_temperature().Connected);
}

// A pixel test's write-back is owed to an image controller that then falls
// silent, and a change waits at every question: each step writes the content
// again (one attempt, cut short) and makes one reading attempt. However the
// write-back's attempts fall against the status's, the status's last
// attempt, unanswered, counts the image controller as silent: the round is
// stored once it has made all its attempts, the image controller's status
// asked exactly as the retries say. The displays are chosen so that the
// write-back is cut short just before that last attempt.
TEST_F(ReadingsPassTest, OwedWriteBackCutShortDoesNotHideASilentImageControllersLastAttempt)
{
    set_retries(2);
    const Target image = Target::image_controller();
    struct Case
    {
        const char* name;
        unsigned clusters;
    };
    // The write-back's attempts run one and two ahead of the status's.
    const Case cases[] = {
        {"four clusters", 4},
        {"five clusters", 5},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        change_waiting = false;
        simulator.set_fault(image, sim::Fault::none);
        configure(display_config(c.clusters, 10, 10));
        readings->start_new_round();
        // The pixel test's round is stored with the image controller
        // answering, all but the write-back, which is owed.
        simulator.set_fault(image, sim::Fault::silent, 0, -1, kvrp2::set_content_command);
        ASSERT_TRUE(pass(true, qm4420::blue));
        ASSERT_FALSE(output().ErrorStatus);
        ASSERT_EQ(readings->owed_content(), qm4420::blue);
        simulator.set_fault(image, sim::Fault::silent);
        simulator.clear_frames();
        waits.clear();
        change_waiting = true;

        // One step an attempt: the brightness and the status three each,
        // every cluster one.
        const unsigned steps_in_round = 3 + c.clusters + 3;
        unsigned steps = 0;
        bool stored = false;
        while (!stored && steps < 3 * steps_in_round) {
            stored = pass();
            ++steps;
        }
        ASSERT_TRUE(stored) << "no status stored after " << steps << " steps; image status asked "
                            << requests_of(kvrp2::status_command, kvrp2::image_baud) << " times";
        EXPECT_EQ(steps, steps_in_round);
        EXPECT_EQ(requests_of(kvrp2::status_command, kvrp2::image_baud), 3u);
        EXPECT_EQ(requests_of(kvrp2::set_content_command), steps);
        EXPECT_EQ(readings->owed_content(), qm4420::blue);
        EXPECT_TRUE(waits.empty());

        const auto stored_status = documents->get_status();
        ASSERT_NE(stored_status, nullptr);
        ASSERT_NE(output_of(*stored_status), nullptr);
        EXPECT_TRUE(output_of(*stored_status)->ErrorStatus);
        for (unsigned k = 0; k < c.clusters; ++k) {
            const auto* interface = interface_of(*stored_status, k);
            ASSERT_NE(interface, nullptr) << k;
            EXPECT_EQ(interface->PixelFailureCount, pixel_share(10, 10, c.clusters, k)) << k;
            EXPECT_FALSE(interface->ErrorStatus) << k;
        }
    }
}

// In every stored round a silent controller is asked as often as the
// retries say, and its loss of sync counts once, whatever came before the
// round or in its middle: a pixel test begun after the round found the
// cluster silent does not ask it again; a round started again by a pass
// while disabled counts nothing of the round it ends; the attempts of an
// exchange cut short are not carried into a new round, whether the round
// was started again by a pass while disabled or by new cluster controllers
// at the same addresses, which are read from the start; and LED error counts
// cut short in a pixel test, and not asked again in their round, are asked
// afresh in the next. New cluster controllers also leave behind what the
// round found: a cluster found silent before them that answers them is read
// whole, its LED error counts too, and counts no loss of sync.
TEST_F(ReadingsPassTest, SilentClusterIsAskedAsTheRetriesSayInEveryRound)
{
    set_retries(2);
    const auto display = [] { return display_config(3, 10, 10); };
    // The loss-of-sync count of cluster k's sensor in the stored status.
    const auto stored_loss_count = [&](unsigned k) {
        const auto stored = documents->get_status();
        const auto* sensor = stored ? cluster_sensor(*stored, k) : nullptr;
        return sensor ? sensor->SyncLossCounter : -1;
    };
    struct Case
    {
        const char* name;
        // Cluster 2 is silent, or cluster 1 for its LED error counts only.
        bool leds_only;
        // Whether what comes before builds new display interfaces, which
        // count from 0.
        bool new_interfaces;
        // Whether the silent cluster answers again in the counted round.
        bool answers;
        // What comes before the round that is counted.
        std::function<void()> before;
        // The steps of the counted round; true once it is stored.
        std::function<bool()> round;
    };
    // New cluster controllers at the same addresses: a configuration whose
    // first display interface has another address.
    const auto new_cluster_controllers = [&] {
        auto changed = display();
        dynamic_cast<VpCfg::ImageControllerOutput&>(*changed->Outputs[0]).DisplayInterfaces[0]->Address = 7;
        configure(changed);
    };
    const Case cases[] = {
        {"a pixel test begun after the round found it silent", false, false, false, [] {},
         [&] {
             // The sixth question comes before the third cluster.
             EXPECT_FALSE(pass(false, qm4420::dvi, 5));
             return pass(true, qm4420::blue);
         }},
        {"a pass while disabled after the round found it silent", false, false, false,
         [&] {
             EXPECT_FALSE(pass(false, qm4420::dvi, 5));
             readings->start_new_round();
         },
         [&] { return pass(); }},
        {"a pass while disabled after an exchange cut short", false, false, false,
         [&] {
             // The fourth question comes after the second cluster's first attempt.
             EXPECT_FALSE(pass(false, qm4420::dvi, 3));
             readings->start_new_round();
         },
         [&] { return pass(); }},
        {"new cluster controllers at the same addresses after an exchange cut short", false, true, false,
         [&] {
             EXPECT_FALSE(pass(false, qm4420::dvi, 3));
             new_cluster_controllers();
         },
         [&] { return pass(); }},
        {"new cluster controllers at the same addresses after the round found it silent, answering them",
         false, true, true,
         [&] {
             EXPECT_FALSE(pass(false, qm4420::dvi, 5));
             new_cluster_controllers();
             simulator.set_fault(Target::cluster(2), sim::Fault::none);
         },
         [&] { return pass(true, qm4420::blue); }},
        {"LED counts cut short and not asked again in their round", true, false, false,
         [&] {
             // The third question comes after the first cluster's first
             // attempt at its counts; the next step ends the round.
             EXPECT_FALSE(pass(true, qm4420::blue, 2));
             EXPECT_TRUE(pass());
         },
         [&] { return pass(true, qm4420::blue); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        simulator.set_fault(Target::cluster(1), sim::Fault::none);
        simulator.set_fault(Target::cluster(2), sim::Fault::none);
        configure(display());
        readings->start_new_round();
        if (c.leds_only) {
            simulator.set_fault(Target::cluster(1), sim::Fault::silent, 0, -1, kvrp2::led_errors_command);
        } else {
            simulator.set_fault(Target::cluster(2), sim::Fault::silent);
        }
        // The count of the last stored round.
        ASSERT_TRUE(pass());
        const int losses_before = c.new_interfaces ? 0 : stored_loss_count(1);
        c.before();
        simulator.clear_frames();

        int steps = 0;
        while (!c.round()) {
            ASSERT_LT(++steps, 10) << "the round does not come to its end";
        }
        // Read from the start: the brightness once, and every cluster.
        EXPECT_EQ(requests_of(kvrp2::get_brightness_command), 1u);
        for (std::uint8_t address = 1; address <= 3; ++address) {
            EXPECT_GE(requests_to_cluster(address, kvrp2::status_command), 1u) << +address;
        }
        if (c.answers) {
            EXPECT_EQ(requests_to_cluster(2, kvrp2::status_command), 1u);
            EXPECT_EQ(requests_to_cluster(2, kvrp2::led_errors_command), 1u);
            EXPECT_EQ(stored_loss_count(1), losses_before);
            EXPECT_FALSE(interface(1).ErrorStatus);
            EXPECT_TRUE(interface_sensor(1).Connected);
        } else if (c.leds_only) {
            EXPECT_EQ(requests_to_cluster(1, kvrp2::led_errors_command), 3u);
        } else {
            EXPECT_EQ(requests_to_cluster(2, kvrp2::status_command), 3u);
            EXPECT_EQ(requests_to_cluster(2, kvrp2::led_errors_command), 0u);
            EXPECT_EQ(stored_loss_count(1), losses_before + 1);
            EXPECT_TRUE(interface(1).ErrorStatus);
        }
    }
}

// The image controller misses the write-back of a pixel test's content: it
// is silent then, or answers without taking the content. Every later step
// writes it again until the controller takes it, and no step after that.
TEST_F(ReadingsPassTest, MissedWriteBackIsRepeatedOnLaterStepsUntilTheControllerTakesIt)
{
    configure(display_config(2, 10, 10));
    const Target image = Target::image_controller();
    struct Case
    {
        const char* name;
        std::function<void()> miss;
    };
    const Case cases[] = {
        {"silent",
         [&] { simulator.set_fault(image, sim::Fault::silent, 0, -1, kvrp2::set_content_command); }},
        {"refusing",
         [&] {
             simulator.set_reply(image, kvrp2::set_content_command,
                                 encode_pkt(kvrp2::image_address, kvrp2::set_content_command));
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        simulator.set_display_content(line_code(qm4420::crash));
        simulator.clear_frames();
        c.miss();
        for (int step = 0; step < 3; ++step) {
            ASSERT_TRUE(pass(step == 0, qm4420::blue));
        }
        EXPECT_EQ(requests_of(kvrp2::set_content_command), 3u);
        EXPECT_EQ(simulator.display_content(), line_code(qm4420::crash));

        simulator.set_fault(image, sim::Fault::none);
        simulator.clear_reply(image, kvrp2::set_content_command);
        ASSERT_TRUE(pass());
        EXPECT_EQ(simulator.display_content(), line_code(qm4420::blue));
        ASSERT_TRUE(pass());
        EXPECT_EQ(requests_of(kvrp2::set_content_command), 4u);
    }
}

// A new pixel test while an earlier one's content is still owed: the new
// test's write-back is the one repeated, and the earlier one is not written
// any more.
TEST_F(ReadingsPassTest, NewPixelTestTakesThePlaceOfAnOwedWriteBack)
{
    configure(display_config(2, 10, 10));
    const Target image = Target::image_controller();
    simulator.set_display_content(line_code(qm4420::crash));
    simulator.set_fault(image, sim::Fault::silent, 0, 1, kvrp2::set_content_command);
    ASSERT_TRUE(pass(true, qm4420::blue));
    simulator.set_fault(image, sim::Fault::silent, 0, 1, kvrp2::set_content_command);
    ASSERT_TRUE(pass(true, qm4420::green));
    ASSERT_EQ(simulator.display_content(), line_code(qm4420::crash));

    simulator.clear_frames();
    ASSERT_TRUE(pass());
    EXPECT_EQ(simulator.display_content(), line_code(qm4420::green));
    EXPECT_EQ(requests_of(kvrp2::set_content_command), 1u);
}

// Content owed by an earlier step is written back when a stop cuts a later
// step short, wherever it does, and when the loop ends (-1).
TEST_F(ReadingsPassTest, StopAndTheLoopsEndPutBackContentOwedByAnEarlierStep)
{
    configure(display_config(3, 10, 10));
    for (const int stop : {0, 2, 4, -1}) {
        SCOPED_TRACE(stop);
        simulator.set_display_content(line_code(qm4420::crash));
        simulator.set_fault(Target::image_controller(), sim::Fault::silent, 0, 1, kvrp2::set_content_command);
        ASSERT_TRUE(pass(true, qm4420::blue));
        ASSERT_EQ(simulator.display_content(), line_code(qm4420::crash));
        if (stop >= 0) {
            EXPECT_FALSE(pass(false, qm4420::dvi, stop));
        } else {
            readings->put_back_content();
        }
        EXPECT_EQ(simulator.display_content(), line_code(qm4420::blue));
        EXPECT_EQ(readings->owed_content(), std::nullopt);
    }
}

TEST_F(ReadingsPassTest, OutputZeroWithoutDisplayInterfacesDividesNothing)
{
    configure(display_config(0, 1920, 1080));
    simulator.set_fault(Target::image_controller(), sim::Fault::silent);
    ASSERT_TRUE(pass());
    EXPECT_TRUE(output().ErrorStatus);
    EXPECT_EQ(output().DisplayInterfaces.size(), 0u);
}

TEST_F(ReadingsPassTest, ClustersBeyondTheDisplayInterfacesAreNotRead)
{
    configure(display_config(2, 10, 10));
    proxy->add_cluster(3); // no display interface at index 2
    ASSERT_TRUE(pass());
    EXPECT_EQ(output().DisplayInterfaces.size(), 2u);
    for (const auto& frame : simulator.frames()) {
        EXPECT_NE(frame.bytes.at(1), 3) << "cluster 3 was asked";
    }
}

TEST_F(ReadingsPassTest, DocumentWithoutImageControllerOutputWaitsAndStoresNothing)
{
    ASSERT_FALSE(pass());
    EXPECT_EQ(waits, one_idle_wait) << waits_text(waits);
    EXPECT_EQ(documents->get_status(), nullptr);
    EXPECT_TRUE(simulator.frames().empty());
}

TEST(PixelShare, SharesAddUpToThePixelsWithTheRemainderLast)
{
    struct Case
    {
        unsigned height, width, interfaces, index;
        std::uint32_t share;
    };
    const Case cases[] = {
        {1080, 1920, 7, 0, 296228},  {1080, 1920, 7, 5, 296228}, {1080, 1920, 7, 6, 296232},
        {1080, 1920, 0, 0, 0},       {10, 10, 1, 0, 100},        {0, 1920, 3, 2, 0},
        {65536, 65536, 2, 1, 0}, // the product wraps at 2^32
        {65537, 65536, 3, 2, 21846},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(pixel_share(c.height, c.width, c.interfaces, c.index), c.share)
            << c.height << "x" << c.width << " over " << c.interfaces << " at " << c.index;
    }
}

} // namespace
