// The program qm4420 as a black box: started as an owner starts it, driven
// over HTTP with curl, polling the controller simulator on a
// pseudo-terminal, stopped with SIGTERM.
#include "frozen_thread.h"
#include "service_fixture.h"
#include "sleep_call.h"

#include "config/config_root.h"
#include "devices/kvrp2_commands.h"
#include "qm_test/hang_guard.h"
#include "qm_test/system_call.h"
#include "readings_pass.h"
#include "service.pb.h"
#include "status/status.h"
#include "tulvar/convert.h"
#include "tulvar/md5.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <algorithm>
#include <functional>
#include <iterator>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

namespace {

using namespace service_test;
using core_test::text_of;
using qm_test::read_bytes;
using qm_test::write_bytes;

TEST_F(ServiceE2E, FreshStartServesItsSettingsDisabledIgnoresSighupAndStopsWithItsFilesSaved)
{
    start_service();
    const auto settings = host->http("GET", "/qm4420/config.txt");
    EXPECT_NE(settings.body.find("serial_port: \"/dev/ttyACM0\""), std::string::npos) << settings.body;
    EXPECT_EQ(settings.body.find("enabled"), std::string::npos) << settings.body;
    const auto form = host->http("GET", "/qm4420/config", "", {"Accept: text/html"});
    EXPECT_EQ(form.code, 200);
    EXPECT_NE(form.body.find("<form"), std::string::npos);
    for (const char* asset : {"stylesheet.css", "qm4420.js", "jquery.min.js"}) {
        EXPECT_EQ(host->http("GET", std::string("/qm4420/assets/") + asset).code, 200) << asset;
    }
    EXPECT_EQ(host->http("GET", "/qm4420/licensing").code, 200);
    // Disabled: no system-control route, and the loop passes its time in
    // sleeps of 5 s, which a change of the settings or a stop waits out. No
    // other thread of the service sleeps as long as a second: the main
    // thread waits in slices of 1 ms, ThreadSanitizer's own thread in ticks
    // of 100 ms.
    EXPECT_EQ(host->http("GET", std::string(kSysctrl) + "status").code, 404);
    std::optional<std::chrono::nanoseconds> loop_sleep;
    ASSERT_TRUE(eventually([&] {
        for (const pid_t tid : qm_test::threads_of(service_pid)) {
            loop_sleep = sleep_time_of(service_pid, tid);
            if (loop_sleep && *loop_sleep >= std::chrono::seconds(1)) {
                return true;
            }
        }
        return false;
    })) << "the loop never slept";
    EXPECT_EQ(std::chrono::duration_cast<std::chrono::milliseconds>(*loop_sleep).count(), 5000)
        << "milliseconds the loop sleeps";
    const std::string definition_fixture =
        read_bytes(std::string(QM_SOURCE_DIR) + "/src/settings/tests/fixtures/service_definition.pb.bin");
    EXPECT_EQ(read_bytes(host->service_definition_file()), definition_fixture);

    kill(service_pid, SIGHUP);
    EXPECT_EQ(host->http("GET", "/qm4420/config.txt").body, settings.body);
    EXPECT_FALSE(service->ended());

    EXPECT_EQ(stop_service(), 0);
    // The settings file loads as the service loads it: same settings.
    Child exported(host->inside({kProgram, "--export"}), false);
    EXPECT_EQ(exported.read_all(), settings.body);
    EXPECT_EQ(exported.wait(), 0);
}

TEST_F(ServiceE2E, CorruptFilesFallBackAndTheServiceStarts)
{
    write_bytes(host->settings_file(), "\xff\xff\xff not a settings message");
    host->write_config_file("<Config><unclosed>");
    write_bytes(host->service_definition_file(), "\x0a\xff");
    start_service();
    const auto settings = host->http("GET", "/qm4420/config.txt");
    EXPECT_NE(settings.body.find("serial_port: \"/dev/ttyACM0\""), std::string::npos) << settings.body;
    EXPECT_NE(settings.body.find("uuid: "), std::string::npos) << settings.body;
    EXPECT_EQ(
        read_bytes(host->service_definition_file()),
        read_bytes(std::string(QM_SOURCE_DIR) + "/src/settings/tests/fixtures/service_definition.pb.bin"));
    EXPECT_EQ(stop_service(), 0);
}

TEST_F(ServiceE2E, PortTakenLeavesTheServiceWaitingForSigterm)
{
    Child squatter(host->inside({"python3", "-m", "http.server", "85", "--bind", "127.0.0.1"}), false,
                   host->scratch("squatter.log"));
    ASSERT_TRUE(eventually([&] { return host->http("GET", "/").code == 200; }));
    service = std::make_unique<Child>(host->inside({kProgram}), false, host->log_file());
    ASSERT_TRUE(eventually([&] {
        return read_bytes(host->log_file()).find("failed to start the server") != std::string::npos;
    }));
    ASSERT_TRUE(eventually([&] { return children_of(service->pid()).size() == 1; }));
    service_pid = children_of(service->pid()).front();
    EXPECT_FALSE(service->ended());
    EXPECT_EQ(stop_service(), 0) << read_bytes(host->log_file());
}

TEST_F(ServiceE2E, InitDetachesReplacesAStalePidFileAndStopsOnSigterm)
{
    write_bytes(host->pid_file(), "99999\n");
    Child parent(host->inside({kProgram, "--init"}), false, host->log_file());
    const int status = parent.wait();
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);

    std::string pid_text;
    ASSERT_TRUE(eventually([&] {
        pid_text = read_bytes(host->pid_file());
        return pid_text != "99999\n" && !pid_text.empty();
    }));
    ASSERT_EQ(pid_text.back(), '\n');
    struct stat info = {};
    ASSERT_EQ(stat(host->pid_file().c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 07777, 0644u);
    const pid_t daemon = outer_pid(host->first_process(), std::atoi(pid_text.c_str()));
    ASSERT_NE(daemon, 0) << pid_text;
    EXPECT_TRUE(eventually([&] { return host->http("GET", "/qm4420/config.txt").code == 200; }));

    kill(daemon, SIGTERM);
    EXPECT_TRUE(eventually([&] { return process_ended(daemon); }));
    EXPECT_EQ(read_bytes(host->pid_file()), pid_text);
}

TEST_F(ServiceE2E, DrivesTheDisplayFromEnableToDisableAndComesBackWithItsConfiguration)
{
    SimulatorProgram simulator(QM_CONTROLLER_SIM, 7, host->scratch("ttyQM"));
    ASSERT_FALSE(simulator.port().empty());
    start_service();

    // Enable through the settings form, on the simulator's port.
    enable_through_form(simulator.port());

    // A configuration PUT guarded by If-Match: a stale tag is refused.
    const std::string configuration = text_of(*display_config(7, 1920, 1080));
    EXPECT_EQ(host->http("PUT", std::string(kSysctrl) + "configuration", configuration,
                         {"If-Match: c3RhbGUgdGFnIG9mIG5vdGhpbmc="})
                  .code,
              412);
    ASSERT_EQ(host->http("PUT", std::string(kSysctrl) + "configuration", configuration).code, 200);

    // The status document fills with the readings of all seven clusters.
    ASSERT_TRUE(status_shows([](VpSts::CStatus& status) {
        auto* output = output_of(status);
        if (output == nullptr || output->DisplayInterfaces.size() != 7 || output->ErrorStatus) {
            return false;
        }
        for (unsigned k = 0; k < 7; ++k) {
            auto* sensor = cluster_sensor(status, k);
            if (sensor == nullptr || !sensor->Connected || sensor->TempC == 0) {
                return false;
            }
        }
        auto* light = dynamic_cast<VpSts::CCANLightLuxSensor*>(status.Sensors[1]);
        return light != nullptr && light->Connected && light->Level == 291.0f;
    })) << read_bytes(host->log_file());

    // Brightness on the wire: 99 broadcast to the clusters, the automatic
    // limits to the image controller.
    auto frames = frames_of(simulator.command("frames"));
    EXPECT_EQ(count_frames(frames, 0, 0xA1, "636363"), 1u);
    EXPECT_GE(count_frames(frames, 1, 0xA1, "141414"), 1u);

    // A cluster that falls silent is flagged; answering again it recovers and
    // keeps its loss count.
    simulator.command("fault cluster 3 silent");
    int losses = 0;
    ASSERT_TRUE(status_shows([&](VpSts::CStatus& status) {
        auto* sensor = cluster_sensor(status, 2);
        losses = sensor ? sensor->SyncLossCounter : 0;
        return interface_of(status, 2)->ErrorStatus && !sensor->Connected && sensor->TempC == 0 &&
               interface_of(status, 2)->PixelFailureCount == 296228u && losses >= 1;
    }));
    simulator.command("fault cluster 3 none");
    ASSERT_TRUE(status_shows([&](VpSts::CStatus& status) {
        auto* sensor = cluster_sensor(status, 2);
        return !interface_of(status, 2)->ErrorStatus && sensor->Connected &&
               sensor->SyncLossCounter >= losses;
    }));

    // The pixel test, asked for by a configuration PUT with the current tag.
    simulator.command("cluster 1 leds 0003000700050000");
    simulator.command("clear");
    const std::string current = host->http("GET", std::string(kSysctrl) + "configuration").body;
    ASSERT_EQ(host->http("PUT", std::string(kSysctrl) + "configuration", text_of(*pixel_test_config()),
                         {"If-Match: " + tulvar::md5_hash_string(current)})
                  .code,
              200);
    ASSERT_TRUE(status_shows([](VpSts::CStatus& status) {
        auto* interface = interface_of(status, 0);
        return interface && interface->PixelFailureCount == 7 && !interface->PixelFailureTimestamp.empty();
    }));
    EXPECT_TRUE(eventually([&] {
        return read_bytes(host->log_file()).find("led fail count: 7 cluster: 10") != std::string::npos;
    }));
    frames = frames_of(simulator.command("frames"));
    // Switched to the test content, then back to what was shown before.
    EXPECT_EQ(count_frames(frames, 1, 0xD3, "01"), 1u);
    EXPECT_EQ(count_frames(frames, 1, 0xD3, "00"), 1u);

    // The backup goes out and comes back unchanged.
    const auto backup = host->http("GET", "/qm4420/backup");
    ASSERT_EQ(backup.code, 200);
    EXPECT_NE(backup.body.find("vx6_st-pixeltest_lod"), std::string::npos);
    EXPECT_EQ(host->http("PUT", "/qm4420/backup", backup.body, {"Content-Type: text/plain"}).code, 200);
    EXPECT_EQ(host->http("GET", "/qm4420/backup").body, backup.body);

    // Disable through a settings PUT with the current tag: the route goes and
    // automatic brightness 20..80 is written once.
    const auto settings = host->http("GET", "/qm4420/config.txt");
    simulator.command("clear");
    ASSERT_EQ(host->http("PUT", "/qm4420/config", settings_with({"enabled: false"}),
                         {"Content-Type: text/plain", "If-Match: " + settings.header("ETag")})
                  .code,
              200);
    ASSERT_TRUE(eventually([&] { return host->http("GET", std::string(kSysctrl) + "status").code == 404; }));
    const auto brightness_writes = [&] {
        return count_frames(frames_of(simulator.command("frames")), 1, 0xA1, "141414");
    };
    ASSERT_TRUE(eventually([&] { return brightness_writes() >= 1; }));
    // The disable's write follows the route's removal in the same pass; the
    // backup's settings change may have had the brightness written once more
    // before it.
    std::this_thread::sleep_for(6s);
    const std::size_t writes = brightness_writes();
    // Two disabled passes later nothing more has been written.
    std::this_thread::sleep_for(11s);
    EXPECT_EQ(brightness_writes(), writes);
    EXPECT_LE(writes, 2u);

    const std::string stored_settings = host->http("GET", "/qm4420/config.txt").body;
    ASSERT_EQ(stop_service(), 0);
    // Every file is saved and loads again.
    auto saved = std::make_shared<VpCfg::CConfig>();
    ASSERT_EQ(saved->Load(host->config_file().c_str()), 0);
    EXPECT_EQ(saved->Inputs.size(), 1u);

    start_service();
    EXPECT_EQ(host->http("GET", "/qm4420/config.txt").body, stored_settings);
    // Enabled again through a settings PUT, it serves the stored configuration.
    ASSERT_EQ(host->http("PUT", "/qm4420/config",
                         settings_with({"enabled: true", "serial_port: \"" + simulator.port() + "\""}),
                         {"Content-Type: text/plain"})
                  .code,
              200);
    ASSERT_TRUE(eventually([&] { return host->http("GET", std::string(kSysctrl) + "status").code == 200; }));
    EXPECT_EQ(host->http("GET", std::string(kSysctrl) + "configuration").body, text_of(*saved));
    const auto restored = host->http("GET", "/qm4420/backup");
    EXPECT_NE(restored.body.find("vx6_st-pixeltest_lod"), std::string::npos);
    EXPECT_EQ(line_of(restored.body, "xml:"), line_of(backup.body, "xml:"));
    // Stopped while the simulator it drives is still there.
    EXPECT_EQ(stop_service(), 0) << read_bytes(host->log_file());
}

TEST_F(ServiceE2E, PortsThatCannotBeOpenedAreLoggedAndTheLoopGoesOn)
{
    SimulatorProgram simulator(QM_CONTROLLER_SIM, 7, host->scratch("ttyQM"));
    ASSERT_FALSE(simulator.port().empty());
    start_driving_display(simulator.port(), 7, 64, 32);
    const auto answering = [](VpSts::CStatus& status) {
        auto* output = output_of(status);
        return output && output->DisplayInterfaces.size() == 7 && !output->ErrorStatus;
    };
    ASSERT_TRUE(status_shows(answering));

    write_bytes(host->scratch("plain-file"), "not a terminal\n");
    const std::string ports[] = {host->scratch("plain-file"), "/", "?#%& port with spaces",
                                 std::string(4096, 'x'), "ttyS77"};
    for (const auto& port : ports) {
        SCOPED_TRACE(port.substr(0, 40));
        const auto settings = host->http("GET", "/qm4420/config.txt");
        ASSERT_EQ(host->http("PUT", "/qm4420/config", settings_with({"serial_port: \"" + port + "\""}),
                             {"Content-Type: text/plain", "If-Match: " + settings.header("ETag")})
                      .code,
                  200);
        EXPECT_TRUE(status_shows([](VpSts::CStatus& status) { return output_of(status)->ErrorStatus; }));
        EXPECT_FALSE(service->ended());
    }
    EXPECT_NE(read_bytes(host->log_file()).find("unable to open serial port"), std::string::npos);

    // Back on the simulator's port the readings come back.
    ASSERT_EQ(host->http("PUT", "/qm4420/config",
                         settings_with({"serial_port: \"" + simulator.port() + "\""}),
                         {"Content-Type: text/plain"})
                  .code,
              200);
    EXPECT_TRUE(status_shows(answering));
    EXPECT_EQ(stop_service(), 0);
}

// SIGTERM, then whether the service ended within the bound; one that did
// not is killed, so that the test goes on. By default the bound only calls
// the stop hung.
bool stops_within(Child& service, pid_t pid, std::chrono::seconds bound = qm_test::kHangGuard)
{
    kill(pid, SIGTERM);
    if (eventually([&] { return service.ended(); }, bound)) {
        return true;
    }
    kill(pid, SIGKILL);
    service.wait();
    return false;
}

// The settings file for a service on the port with the given retries of a
// second each.
void write_settings_file(const ServiceHost& host, const std::string& port, bool enabled, unsigned retries)
{
    qm4420::Config settings;
    settings.set_rev(1);
    settings.set_enabled(enabled);
    settings.set_serial_port(port);
    settings.set_timeout_milliseconds(1000);
    settings.set_retries(retries);
    settings.set_uuid("0b8c3c8e-5f4e-4d7a-9a43-2f0c1b9e6d11");
    settings.set_min_brightness(20);
    settings.set_max_brightness(80);
    write_bytes(host.settings_file(), settings.SerializeAsString());
}

// The settings and configuration files for a service enabled on the port
// with the retries, driving a display of `clusters` cluster controllers.
void write_enabled_display(const ServiceHost& host, const std::string& port, unsigned retries,
                           unsigned clusters)
{
    write_settings_file(host, port, true, retries);
    host.write_config_file(text_of(*display_config(clusters, 1920, 1080)));
}

// The settings and configuration files for a service enabled on the port
// with a million retries of a second each. A settings file may hold any
// number of retries: only clients and imports are held to the settings
// page's limit.
void write_files_with_a_million_retries(const ServiceHost& host, const std::string& port)
{
    write_settings_file(host, port, true, 1000000);
    host.write_config_file(text_of(*display_config(7, 64, 32)));
}

TEST_F(ServiceE2E, SilentControllerWithAMillionRetriesStillStopsOnSigterm)
{
    SimulatorProgram simulator(QM_CONTROLLER_SIM, 7, host->scratch("ttyQM"));
    ASSERT_FALSE(simulator.port().empty());
    simulator.command("fault image silent");
    write_files_with_a_million_retries(*host, simulator.port());
    start_service();

    // The loop is in an exchange that retries.
    ASSERT_TRUE(eventually([&] { return frames_of(simulator.command("frames")).size() >= 3; }))
        << read_bytes(host->log_file());
    EXPECT_TRUE(stops_within(*service, service_pid)) << read_bytes(host->log_file());
}

// A configuration change, and new settings, waiting to be taken end an
// exchange that retries, after its current attempt, as a stop does, so that
// the loop can take them. Here the image controller leaves only its
// brightness unanswered. A dimming change ends the brightness read and goes
// out on the line at once; the loop's next read retries again. New settings
// with no retries then end that read, and the rest of the readings step is
// answered at once and its status document is served.
TEST_F(ServiceE2E, SilentControllerWithAMillionRetriesGivesWayToChangesOfTheConfigurationAndTheSettings)
{
    SimulatorProgram simulator(QM_CONTROLLER_SIM, 7, host->scratch("ttyQM"));
    ASSERT_FALSE(simulator.port().empty());
    simulator.command("fault image silent command a2"); // the brightness read
    write_files_with_a_million_retries(*host, simulator.port());
    start_service();

    // The first readings step is in the brightness exchange, retrying.
    const auto brightness_requests = [&] {
        const auto frames = frames_of(simulator.command("frames"));
        return std::count_if(frames.begin(), frames.end(), [](const Frame& frame) {
            return frame.address == kvrp2::image_address && frame.command == kvrp2::get_brightness_command;
        });
    };
    ASSERT_TRUE(eventually([&] { return brightness_requests() >= 3; })) << read_bytes(host->log_file());
    ASSERT_EQ(served_status(), nullptr);

    // The new minimum, 30, goes out as the automatic write's level.
    ASSERT_EQ(host->http("PUT", std::string(kSysctrl) + "configuration/output/0/dimming",
                         "<Dimming><MinLevel>30</MinLevel></Dimming>")
                  .code,
              200);
    const bool new_minimum_written = eventually([&] {
        return count_frames(frames_of(simulator.command("frames")), kvrp2::image_address,
                            kvrp2::set_brightness_command, "1e1e1e") >= 1;
    });
    EXPECT_TRUE(new_minimum_written) << "the exchange went on retrying: " << brightness_requests()
                                     << " brightness requests\n"
                                     << read_bytes(host->log_file());

    ASSERT_EQ(
        host->http("PUT", "/qm4420/config", settings_with({"retries: 0"}), {"Content-Type: text/plain"}).code,
        200);
    EXPECT_TRUE(eventually([&] { return served_status() != nullptr; }))
        << "the exchange went on retrying: " << brightness_requests() << " brightness requests\n"
        << read_bytes(host->log_file());
    EXPECT_TRUE(stops_within(*service, service_pid)) << read_bytes(host->log_file());
}

// The display content shown now, as the simulator's "content <n>" line.
std::string shown_content(SimulatorProgram& simulator)
{
    for (const auto& line : simulator.command("state")) {
        if (line.rfind("content ", 0) == 0) {
            return line;
        }
    }
    return "";
}

// The frames of one command, at the line speed of the image controller or
// of the clusters.
std::vector<Frame> frames_with(const std::vector<Frame>& frames, unsigned baud, unsigned command)
{
    std::vector<Frame> found;
    std::copy_if(frames.begin(), frames.end(), std::back_inserter(found),
                 [&](const Frame& frame) { return frame.baud == baud && frame.command == command; });
    return found;
}

// The addresses of the clusters asked for their status in the frames.
std::set<unsigned> clusters_asked(const std::vector<Frame>& frames)
{
    std::set<unsigned> asked;
    for (const auto& frame : frames_with(frames, kvrp2::cluster_baud, kvrp2::status_command)) {
        asked.insert(frame.address);
    }
    return asked;
}

// How often the text holds the part.
std::size_t occurrences(const std::string& text, const std::string& part)
{
    std::size_t count = 0;
    for (auto at = text.find(part); at != std::string::npos; at = text.find(part, at + part.size())) {
        ++count;
    }
    return count;
}

// The image controller falls silent right after the switch to the pixel
// test's content, and misses its write-back: the following passes write it
// again, until the controller takes it. A new pixel test while it is still
// owed does not read the display, which still shows the first test, and
// writes back the content from before the first test.
TEST_F(ServiceE2E, PixelTestContentMissedOnTheWayBackIsWrittenOnLaterPasses)
{
    SimulatorProgram simulator(QM_CONTROLLER_SIM, 7, host->scratch("ttyQM"));
    ASSERT_FALSE(simulator.port().empty());
    start_driving_display(simulator.port(), 7, 1920, 1080);
    ASSERT_TRUE(status_shows([](VpSts::CStatus& status) { return output_of(status) != nullptr; }));
    simulator.command("image content 4");
    simulator.command("fault image silent command d3 after 1");
    const auto put_pixel_test = [&] {
        return host->http("PUT", std::string(kSysctrl) + "configuration", text_of(*pixel_test_config())).code;
    };
    const auto frames = [&] { return frames_of(simulator.command("frames")); };
    ASSERT_EQ(put_pixel_test(), 200);

    ASSERT_TRUE(eventually([&] { return count_frames(frames(), 1, 0xD3, "04") >= 3; }))
        << "write-backs: " << count_frames(frames(), 1, 0xD3, "04") << "\n"
        << read_bytes(host->log_file());
    EXPECT_EQ(shown_content(simulator), "content 1");

    simulator.command("clear");
    ASSERT_EQ(put_pixel_test(), 200);
    ASSERT_TRUE(eventually([&] { return count_frames(frames(), 1, 0xD3, "01") >= 1; }));
    EXPECT_TRUE(frames_with(frames(), kvrp2::image_baud, kvrp2::get_content_command).empty());

    simulator.command("fault image none");
    ASSERT_TRUE(eventually([&] { return shown_content(simulator) == "content 4"; }))
        << shown_content(simulator);
    // Taken: two passes later nothing more has been written.
    simulator.command("clear");
    ASSERT_TRUE(eventually(
        [&] { return frames_with(frames(), kvrp2::image_baud, kvrp2::status_command).size() >= 2; }));
    EXPECT_TRUE(frames_with(frames(), kvrp2::image_baud, kvrp2::set_content_command).empty());
    EXPECT_EQ(stop_service(), 0);
}

// A display of `clusters` cluster controllers whose player input asks for
// the pixel test.
std::shared_ptr<VpCfg::CConfig> pixel_test_display(unsigned clusters)
{
    auto config = display_config(clusters, 1920, 1080);
    auto player = std::make_unique<VpCfg::CPlayerInput>();
    player->TestPatterns.Enabled = true;
    player->TestPatterns.Pattern = "vx6_st-pixeltest_lod";
    config->Inputs.Add(std::move(player));
    return config;
}

// Sixty clusters configured, three of them answering, five retries a second
// apart each: a readings step takes minutes. A change that comes while it
// reads a silent cluster (new settings, a dimming change or a configuration)
// ends it before the next cluster, as a stop does: the pixel test's content
// goes back, no status document is stored, and the loop takes the change at
// once, handling the configuration again with a new pixel test. The next
// step goes on with the cluster where the step gave way.
TEST_F(ServiceE2E, ChangesWaitingEndTheReadingsStepBeforeItsNextController)
{
    SimulatorProgram simulator(QM_CONTROLLER_SIM, 3, host->scratch("ttyQM"));
    ASSERT_FALSE(simulator.port().empty());
    simulator.command("image content 4");
    write_settings_file(*host, simulator.port(), false, 5);
    host->write_config_file(text_of(*pixel_test_display(60)));
    start_service();
    const auto frames = [&] { return frames_of(simulator.command("frames")); };
    struct Change
    {
        const char* what;
        std::function<int()> send;
    };
    const Change changes[] = {
        {"new settings",
         [&] {
             return host
                 ->http("PUT", "/qm4420/config", settings_with({"retries: 4"}), {"Content-Type: text/plain"})
                 .code;
         }},
        {"a dimming change",
         [&] {
             return host
                 ->http("PUT", std::string(kSysctrl) + "configuration/output/0/dimming",
                        "<Dimming><MinLevel>30</MinLevel></Dimming>")
                 .code;
         }},
        {"a configuration",
         [&] {
             return host
                 ->http("PUT", std::string(kSysctrl) + "configuration", text_of(*pixel_test_display(60)))
                 .code;
         }},
    };

    // Enabled, the loop handles the configuration again: a pixel-test step.
    ASSERT_EQ(
        host->http("PUT", "/qm4420/config", settings_with({"enabled: true"}), {"Content-Type: text/plain"})
            .code,
        200);
    for (const auto& change : changes) {
        // The step reads the first silent cluster.
        ASSERT_TRUE(eventually([&] { return clusters_asked(frames()).count(4) == 1; }))
            << change.what << "\n"
            << read_bytes(host->log_file());
        simulator.command("clear");
        ASSERT_EQ(change.send(), 200) << change.what;
        std::vector<Frame> seen;
        ASSERT_TRUE(eventually([&] {
            seen = frames();
            return count_frames(seen, 1, 0xD3, "01") >= 1;
        })) << change.what
            << ": the step went on to " << clusters_asked(frames()).size() << " clusters\n"
            << read_bytes(host->log_file());
        const auto switched = std::find_if(seen.begin(), seen.end(), [](const Frame& frame) {
            return frame.baud == kvrp2::image_baud && frame.command == 0xD3 && frame.data == "01";
        });
        const std::vector<Frame> before(seen.begin(), switched);
        // At most the cluster being read when the change came, and its
        // successor when the two crossed.
        EXPECT_LE(clusters_asked(before).size(), 2u) << change.what;
        EXPECT_EQ(count_frames(before, 1, 0xD3, "04"), 1u) << change.what;
        EXPECT_TRUE(frames_with(before, kvrp2::image_baud, kvrp2::status_command).empty()) << change.what;
        EXPECT_EQ(served_status(), nullptr) << change.what;
        simulator.command("clear");
    }
    // A stop ends the step too: the exchange under way gives up after its
    // current attempt and the service is gone within seconds. A loop that
    // did not give way to the stop would ask each of the fifty-odd silent
    // clusters left in the round five times, a second each, before it saw
    // the stop: four minutes at least. The bound lies below that, and far
    // above what the stop takes on any machine.
    constexpr auto kBeforeTheRoundEnds = std::chrono::seconds(180);
    EXPECT_TRUE(stops_within(*service, service_pid, kBeforeTheRoundEnds)) << read_bytes(host->log_file());
}

// Sends the configuration with a PUT and, once it is answered 200, waits
// until the loop has taken it: its log shows one configuration change more
// than before.
::testing::AssertionResult configuration_taken(ServiceHost& host, const VpCfg::CConfig& config)
{
    const auto taken = [&] {
        return occurrences(read_bytes(host.log_file()), "tdzk config changed, reloading");
    };
    const std::size_t before = taken();
    const int code = host.http("PUT", std::string(kSysctrl) + "configuration", text_of(config)).code;
    if (code != 200) {
        return ::testing::AssertionFailure() << "the configuration was answered " << code;
    }
    if (!eventually([&] { return taken() > before; })) {
        return ::testing::AssertionFailure() << "the loop did not take the configuration\n"
                                             << read_bytes(host.log_file());
    }
    return ::testing::AssertionSuccess();
}

// Waits until more than `seen` requests have been sent on the line since
// the simulator's frames were last cleared; the count seen is kept in `seen`.
// False when no further request comes.
bool next_request_on_line(SimulatorProgram& simulator, std::size_t& seen)
{
    return eventually([&] {
        const std::size_t now = frames_of(simulator.command("frames")).size();
        return std::exchange(seen, std::max(seen, now)) < now;
    });
}

// The kinds of change in a stream.
enum class StreamedChange
{
    configuration,
    dimming,
    settings,
};

class StreamOfChanges : public ServiceE2E, public ::testing::WithParamInterface<StreamedChange>
{
protected:
    // The loop's log line for a change of this kind that it takes.
    const char* taken() const
    {
        return GetParam() == StreamedChange::settings ? "settings changed, reloading"
                                                      : "tdzk config changed, reloading";
    }

    // Sends the n-th change of the stream; its answer's code.
    int send(unsigned n)
    {
        switch (GetParam()) {
        case StreamedChange::configuration: {
            auto config = display_config(clusters, 1920, 1080);
            dynamic_cast<VpCfg::ImageControllerOutput&>(*config->Outputs[0]).Dimming.ManualLevel =
                static_cast<float>(40 + n % 2);
            return host->http("PUT", std::string(kSysctrl) + "configuration", text_of(*config)).code;
        }
        case StreamedChange::dimming:
            return host
                ->http("PUT", std::string(kSysctrl) + "configuration/output/0/dimming",
                       "<Dimming><MinLevel>" + std::to_string(30 + n % 2) + "</MinLevel></Dimming>")
                .code;
        case StreamedChange::settings:
            break;
        }
        return host
            ->http("PUT", "/qm4420/config", settings_with({"max_brightness: " + std::to_string(80 + n % 2)}),
                   {"Content-Type: text/plain"})
            .code;
    }

    // Sends one change after every request that appears on the line until
    // the served status, and the frames on the line, satisfy the condition,
    // or until `most` changes were sent; the status that satisfied it, or
    // null.
    std::shared_ptr<VpSts::CStatus>
    stream_until(SimulatorProgram& simulator,
                 const std::function<bool(VpSts::CStatus&, const std::vector<Frame>&)>& condition,
                 unsigned most = 200)
    {
        const auto frames = [&] { return frames_of(simulator.command("frames")); };
        std::size_t seen = frames().size();
        for (unsigned n = 0; n < most; ++n) {
            auto status = served_status();
            if (status && condition(*status, frames())) {
                return status;
            }
            if (!next_request_on_line(simulator, seen)) {
                ADD_FAILURE() << "nothing more was sent on the line";
                return nullptr;
            }
            EXPECT_EQ(send(sent), 200) << sent;
            ++sent;
        }
        return nullptr;
    }

    // The cluster controllers of the configurations sent.
    unsigned clusters = 10;
    // The changes sent so far.
    unsigned sent = 0;
};

// Ten clusters configured, three of them answering, two retries a second
// apart: a whole round of readings takes more than twenty seconds. A stream
// of changes, one after every attempt on the line, much faster than a round,
// is taken change by change, and the readings go on across them: every
// cluster and the image controller are read and the status is stored while
// the stream goes on. The settings that change keep the line as it is.
TEST_P(StreamOfChanges, FasterThanARoundStillReadsEveryControllerAndStoresTheStatus)
{
    SimulatorProgram simulator(QM_CONTROLLER_SIM, 3, host->scratch("ttyQM"));
    ASSERT_FALSE(simulator.port().empty());
    write_enabled_display(*host, simulator.port(), 2, 10);
    start_service();
    const auto frames = [&] { return frames_of(simulator.command("frames")); };
    // The first round reads the first silent cluster.
    ASSERT_TRUE(eventually([&] { return clusters_asked(frames()).count(4) == 1; }))
        << read_bytes(host->log_file());
    simulator.command("clear");
    const std::size_t taken_before = occurrences(read_bytes(host->log_file()), taken());

    std::size_t attempts = 0;
    while (sent < 60 && served_status() == nullptr) {
        // One change after every attempt on the line.
        ASSERT_TRUE(eventually([&] {
            const std::size_t now = frames_with(frames(), kvrp2::cluster_baud, kvrp2::status_command).size();
            return std::exchange(attempts, std::max(attempts, now)) < now;
        })) << read_bytes(host->log_file());
        ASSERT_EQ(send(sent), 200) << sent;
        ++sent;
    }
    const auto status = served_status();
    ASSERT_NE(status, nullptr) << "no status stored after " << sent
                               << " changes; clusters asked: " << clusters_asked(frames()).size() << "\n"
                               << read_bytes(host->log_file());
    // The stream went on through the round, and the loop took its
    // changes as they came.
    EXPECT_GE(sent, 10u);
    EXPECT_GE(occurrences(read_bytes(host->log_file()), taken()) - taken_before, sent / 2);
    const auto seen = frames();
    // The round had read the clusters before the first silent one when
    // the stream began; the next round may have begun since.
    const auto asked = clusters_asked(seen);
    for (unsigned address = 4; address <= 10; ++address) {
        EXPECT_EQ(asked.count(address), 1u) << address;
    }
    EXPECT_FALSE(frames_with(seen, kvrp2::image_baud, kvrp2::status_command).empty());
    for (unsigned k = 0; k < 10; ++k) {
        const auto* interface = interface_of(*status, k);
        ASSERT_NE(interface, nullptr) << k;
        EXPECT_EQ(interface->ErrorStatus, k >= 3) << k;
    }
    EXPECT_TRUE(stops_within(*service, service_pid)) << read_bytes(host->log_file());
}

// Whether the frame asks the image controller for its parameters, as each
// brightness write does first.
bool is_parameters_read(const Frame& frame)
{
    return frame.baud == kvrp2::image_baud && frame.command == kvrp2::get_params_command;
}

// The brightness writes among the frames. Each begins with a read of the
// parameters, asked again at once when no change came to cut its first
// attempt short, and the readings step that follows it asks a controller
// before the next pass writes again: each run of reads is one write.
std::size_t brightness_writes(const std::vector<Frame>& frames)
{
    std::size_t writes = 0;
    bool after_a_read = false;
    for (const Frame& frame : frames) {
        const bool read = is_parameters_read(frame);
        if (read && !after_a_read) {
            ++writes;
        }
        after_a_read = read;
    }
    return writes;
}

// The brightness writes that follow a request for the image controller's
// status at once: those of the passes after the readings step that asked it.
std::size_t writes_after_a_status_request(const std::vector<Frame>& frames)
{
    std::size_t writes = 0;
    for (std::size_t i = 1; i < frames.size(); ++i) {
        const Frame& before = frames[i - 1];
        writes += is_parameters_read(frames[i]) && before.baud == kvrp2::image_baud &&
                          before.command == kvrp2::status_command
                      ? 1
                      : 0;
    }
    return writes;
}

// The image controller silent from the start, then answering, then falling
// silent, under a stream of changes, one after every request on the line,
// much faster than a round; one cluster is silent too. Each time, while the
// stream goes on, every cluster is asked and a status that shows the image
// controller as it is gets stored: silent, its output is in error and each
// cluster counts its share of the pixels. What each pass sends the image
// controller before the readings (the brightness, after every change) never
// takes the readings' turn, and the loop takes the changes as they come: a
// pass that writes the brightness, which every pass does while the image
// controller is silent, has taken the change waiting for it. (A pass sends
// two to four requests, one change each, so the changes sent tell nothing of
// the passes by themselves.)
TEST_P(StreamOfChanges, SilentImageControllerIsShownFromTheStartAndWhenItFallsSilent)
{
    SimulatorProgram simulator(QM_CONTROLLER_SIM, 3, host->scratch("ttyQM"));
    ASSERT_FALSE(simulator.port().empty());
    simulator.command("fault image silent");
    clusters = 4;
    write_enabled_display(*host, simulator.port(), 1, clusters);
    start_service();
    const std::set<unsigned> every_cluster = {1, 2, 3, 4};
    struct Phase
    {
        const char* name;
        // The simulator's command that brings the phase.
        const char* command;
        bool silent;
    };
    const Phase phases[] = {
        {"silent from the start", nullptr, true},
        {"answering", "fault image none", false},
        {"fallen silent", "fault image silent", true},
    };
    for (const Phase& phase : phases) {
        SCOPED_TRACE(phase.name);
        if (phase.command != nullptr) {
            simulator.command(phase.command);
        }
        // Counted before the frames are cleared, so that a change taken by
        // a pass whose write is among them is counted.
        const std::size_t taken_before = occurrences(read_bytes(host->log_file()), taken());
        simulator.command("clear");
        const auto status =
            stream_until(simulator, [&](VpSts::CStatus& served, const std::vector<Frame>& seen) {
                const auto* output = output_of(served);
                return output != nullptr && output->ErrorStatus == phase.silent &&
                       clusters_asked(seen) == every_cluster;
            });
        ASSERT_NE(status, nullptr) << "not shown after " << sent << " changes; clusters asked: "
                                   << clusters_asked(frames_of(simulator.command("frames"))).size() << "\n"
                                   << read_bytes(host->log_file());
        // Pass by pass: every pass whose brightness write is seen has taken
        // a change since the count began, but at most one, so a pass that
        // leaves a change waiting shows as a write too many.
        // - While the image controller is silent, every pass writes, and a
        //   pass ends by giving way to a change waiting, which the next pass
        //   takes, or, finding none, after its status request went
        //   unanswered and the wait after it. A change sent after a request
        //   of the round has most likely come by the end of that wait, but
        //   on a slow machine the test may not have sent it yet: the pass
        //   after the wait then writes without a change, and its write
        //   follows the status request at once. So do those of the passes
        //   that take the change that cut a status request short or came
        //   while it was made, which are counted too, as the frames do not
        //   tell them apart. One more is the pass whose write is the first
        //   request seen: it began before the stream's first change.
        // - While it answers, a pass writes after taking a change, or once
        //   more after a write that the controller missed while still
        //   silent; the pass after a round stored may begin before the
        //   change sent after the round's last request has come.
        const std::vector<Frame> seen = frames_of(simulator.command("frames"));
        const std::string log = read_bytes(host->log_file());
        const bool seen_from_a_write = !seen.empty() && is_parameters_read(seen.front());
        const std::size_t writes_without_a_change =
            phase.silent ? (seen_from_a_write ? 1 : 0) + writes_after_a_status_request(seen) : 1;
        EXPECT_GE(occurrences(log, taken()) - taken_before + writes_without_a_change, brightness_writes(seen))
            << log;
        for (unsigned k = 0; k < clusters; ++k) {
            const auto* interface = interface_of(*status, k);
            ASSERT_NE(interface, nullptr) << k;
            EXPECT_EQ(interface->ErrorStatus, k == 3) << k;
            if (phase.silent) {
                EXPECT_EQ(interface->PixelFailureCount, 1920u * 1080u / 4) << k;
            }
        }
    }
    EXPECT_TRUE(stops_within(*service, service_pid)) << read_bytes(host->log_file());
}

// A pixel test whose write-back the image controller, fallen silent, never
// takes: the write-back is owed and goes out again on every readings step,
// where a stream of changes, one after every request on the line, cuts it
// short after each attempt. The image controller's status request follows it
// in the step that ends a round; when its last attempt goes unanswered, that
// is the controller's silence, whatever the write-back before it did, so the
// round is stored. While the stream goes on, the round under way when the
// pixel test came and the next one, which starts afresh and asks every
// cluster, each store a status that shows output 0 in error, each cluster
// counting its share of the pixels. Five clusters, the last silent, two
// retries: in a round that starts afresh, the write-back's attempts and the
// status request's do not fall in step, whereas in the round under way they
// may. What matters is that changes keep coming, not which kind they are:
// dimming changes stand for all three.
class StreamWithAWriteBackOwed : public StreamOfChanges
{
};

TEST_P(StreamWithAWriteBackOwed, DoesNotKeepASilentImageControllerFromBeingShown)
{
    SimulatorProgram simulator(QM_CONTROLLER_SIM, 4, host->scratch("ttyQM"));
    ASSERT_FALSE(simulator.port().empty());
    clusters = 5;
    write_enabled_display(*host, simulator.port(), 2, clusters);
    start_service();
    const auto frames = [&] { return frames_of(simulator.command("frames")); };
    const auto output_in_error = [](VpSts::CStatus& status) {
        const auto* output = output_of(status);
        return output != nullptr && output->ErrorStatus;
    };
    ASSERT_TRUE(status_shows([&](VpSts::CStatus& status) {
        return output_of(status) != nullptr && !output_in_error(status);
    })) << read_bytes(host->log_file());

    // The image controller falls silent. A pixel test, then a configuration
    // without one, each taken by the loop before the next is sent: the pixel
    // test's step gives way to the second and writes back the content it
    // saved (none could be read: normal video's code), which the controller
    // does not take.
    simulator.command("fault image silent");
    simulator.command("clear");
    for (const auto& config : {pixel_test_display(clusters), display_config(clusters, 1920, 1080)}) {
        ASSERT_TRUE(configuration_taken(*host, *config));
    }
    const auto write_backs = [](const std::vector<Frame>& seen) {
        return count_frames(seen, kvrp2::image_address, kvrp2::set_content_command, "00");
    };
    ASSERT_GE(write_backs(frames()), 1u) << read_bytes(host->log_file());
    // No round has been stored since the controller fell silent.
    const auto before = served_status();
    ASSERT_NE(before, nullptr);
    ASSERT_FALSE(output_in_error(*before));
    ASSERT_NE(cluster_sensor(*before, 4), nullptr);
    // Counted once by every round stored.
    int losses = cluster_sensor(*before, 4)->SyncLossCounter;

    const std::size_t taken_before = occurrences(read_bytes(host->log_file()), taken());
    const std::set<unsigned> every_cluster = {1, 2, 3, 4, 5};
    for (const bool afresh : {false, true}) {
        SCOPED_TRACE(afresh ? "the next round" : "the round under way");
        simulator.command("clear");
        const auto status =
            stream_until(simulator, [&](VpSts::CStatus& served, const std::vector<Frame>& seen) {
                const auto* sensor = cluster_sensor(served, 4);
                return output_in_error(served) && sensor != nullptr && sensor->SyncLossCounter > losses &&
                       (!afresh || clusters_asked(seen) == every_cluster);
            });
        const auto seen = frames();
        ASSERT_NE(status, nullptr) << "not shown after " << sent
                                   << " changes; clusters asked: " << clusters_asked(seen).size()
                                   << "; write-backs: " << write_backs(seen) << "\n"
                                   << read_bytes(host->log_file());
        // One round stored since.
        EXPECT_EQ(cluster_sensor(*status, 4)->SyncLossCounter, losses + 1);
        losses = cluster_sensor(*status, 4)->SyncLossCounter;
        for (unsigned k = 0; k < clusters; ++k) {
            const auto* interface = interface_of(*status, k);
            ASSERT_NE(interface, nullptr) << k;
            EXPECT_EQ(interface->ErrorStatus, k == 4) << k;
            EXPECT_EQ(interface->PixelFailureCount, 1920u * 1080u / 5) << k;
        }
        if (afresh) {
            // Still owed: written again on the steps of the round.
            EXPECT_GE(write_backs(seen), 2u);
        }
    }
    // The stream sends a change after each request, and a pass asks the line
    // up to three times (the brightness, a reading and the write-back), so
    // the loop takes at least about every third change; a quarter leaves room
    // for an attempt that a change came too late to cut short.
    EXPECT_GE(occurrences(read_bytes(host->log_file()), taken()) - taken_before, sent / 4);
    EXPECT_TRUE(stops_within(*service, service_pid)) << read_bytes(host->log_file());
}

std::string streamed_change_name(const ::testing::TestParamInfo<StreamedChange>& info)
{
    const char* names[] = {"Configuration", "Dimming", "Settings"};
    return names[static_cast<int>(info.param)];
}

INSTANTIATE_TEST_SUITE_P(EveryKind, StreamOfChanges,
                         ::testing::Values(StreamedChange::configuration, StreamedChange::dimming,
                                           StreamedChange::settings),
                         streamed_change_name);
INSTANTIATE_TEST_SUITE_P(OneKind, StreamWithAWriteBackOwed, ::testing::Values(StreamedChange::dimming),
                         streamed_change_name);

// Configuration changes, one after every request on the line once the loop
// has taken the one before, alternately with and without a pixel test, so
// that pixel tests begin in the middle of rounds; the image controller answers and two clusters are silent.
// Each image-controller status request ends a round and stores it. In every round each silent cluster is
// asked for its status as often as the retries say, and never for its LED error counts, and its loss of sync
// counts once a round.
TEST_F(ServiceE2E, StreamOfPixelTestsAsksEachSilentClusterAsTheRetriesSayInEveryRound)
{
    SimulatorProgram simulator(QM_CONTROLLER_SIM, 3, host->scratch("ttyQM"));
    ASSERT_FALSE(simulator.port().empty());
    write_enabled_display(*host, simulator.port(), 2, 5);
    start_service();
    const auto frames = [&] { return frames_of(simulator.command("frames")); };
    const auto rounds = [](const std::vector<Frame>& seen) {
        return frames_with(seen, kvrp2::image_baud, kvrp2::status_command).size();
    };

    unsigned sent = 0;
    std::size_t seen = 0;
    while (rounds(frames()) < 4 && sent < 300) {
        ASSERT_TRUE(next_request_on_line(simulator, seen)) << read_bytes(host->log_file());
        const auto config = sent % 2 == 0 ? pixel_test_display(5) : display_config(5, 1920, 1080);
        // Each change is taken before the next is sent, so that every other
        // pass the loop takes is a pixel test's.
        ASSERT_TRUE(configuration_taken(*host, *config)) << sent;
        ++sent;
    }
    ASSERT_GE(rounds(frames()), 4u) << "after " << sent << " changes\n" << read_bytes(host->log_file());

    // The status stored by the last round on the line.
    std::shared_ptr<VpSts::CStatus> status;
    std::vector<Frame> all;
    ASSERT_TRUE(eventually([&] {
        status = served_status();
        all = frames();
        const auto* sensor = status ? cluster_sensor(*status, 3) : nullptr;
        return sensor != nullptr && static_cast<std::size_t>(sensor->SyncLossCounter) == rounds(all);
    })) << read_bytes(host->log_file());
    for (const unsigned k : {3u, 4u}) {
        EXPECT_EQ(static_cast<std::size_t>(cluster_sensor(*status, k)->SyncLossCounter), rounds(all)) << k;
    }
    EXPECT_GE(count_frames(all, kvrp2::image_address, kvrp2::set_content_command, "01"), 2u);

    // Every round from the start to the last image-controller status request.
    std::vector<Frame> round;
    unsigned whole = 0;
    for (const Frame& frame : all) {
        round.push_back(frame);
        if (frame.baud != kvrp2::image_baud || frame.command != kvrp2::status_command) {
            continue;
        }
        SCOPED_TRACE("round " + std::to_string(++whole));
        const auto statuses = frames_with(round, kvrp2::cluster_baud, kvrp2::status_command);
        for (const unsigned address : {4u, 5u}) {
            EXPECT_EQ(count_frames(statuses, address, kvrp2::status_command, ""), 3u) << address;
        }
        for (const Frame& asked : frames_with(round, kvrp2::cluster_baud, kvrp2::led_errors_command)) {
            EXPECT_LE(asked.address, 3u) << "a silent cluster was asked for its LED error counts";
        }
        round.clear();
    }
    EXPECT_TRUE(stops_within(*service, service_pid)) << read_bytes(host->log_file());
}

// A change to disabled writes automatic brightness 20..80 once, with the
// retries the settings allow, even while a configuration change waits: the
// disabled loop will not take it, so it does not cut the write short. The
// image controller leaves its status unanswered, so each pass ends in a 5 s
// wait after its last attempt. The loop's thread is frozen inside that wait
// while both changes come (the web server's threads answer them), so once let
// go it finishes the wait and its next pass takes the settings first, however
// slow the machine. The image controller then misses the first parameter
// write.
TEST_F(ServiceE2E, ChangeToDisabledFinishesItsBrightnessWriteWhileAConfigurationChangeWaits)
{
    SimulatorProgram simulator(QM_CONTROLLER_SIM, 3, host->scratch("ttyQM"));
    ASSERT_FALSE(simulator.port().empty());
    simulator.command("fault image silent command 8b");
    write_settings_file(*host, simulator.port(), true, 1);
    auto config = display_config(3, 1920, 1080);
    auto& dimming = dynamic_cast<VpCfg::ImageControllerOutput&>(*config->Outputs[0]).Dimming;
    dimming.MinLevel = 30;
    dimming.MaxLevel = 70;
    host->write_config_file(text_of(*config));
    start_service();
    {
        // Frozen until the end of this block; the loop's other sleeps, the
        // serial line's pauses, are far shorter than the wait.
        const auto frozen = freeze_inside_wait(service_pid, readings_pass::idle_wait);
        ASSERT_NE(frozen, nullptr) << "the loop was not frozen inside its wait\n"
                                   << read_bytes(host->log_file());
        simulator.command("fault image silent command d1 times 1");
        simulator.command("clear");
        ASSERT_EQ(host->http("PUT", std::string(kSysctrl) + "configuration/output/0/dimming",
                             "<Dimming><ManualLevel>50</ManualLevel></Dimming>")
                      .code,
                  200);
        ASSERT_EQ(host->http("PUT", "/qm4420/config", settings_with({"enabled: false"}),
                             {"Content-Type: text/plain"})
                      .code,
                  200);
    }

    const auto automatic_20_to_80 = [](const Frame& frame) {
        return frame.command == kvrp2::set_params_command && frame.data.size() == 14 &&
               frame.data.substr(6, 4) == "1450";
    };
    const auto frames = [&] { return frames_of(simulator.command("frames")); };
    EXPECT_TRUE(eventually([&] {
        const auto seen = frames();
        return std::count_if(seen.begin(), seen.end(), automatic_20_to_80) >= 2;
    })) << "the write was cut short\n"
        << read_bytes(host->log_file());
    EXPECT_EQ(read_bytes(host->log_file()).find("failed to set brightness to auto"), std::string::npos);
    // The configuration change was waiting: the loop, which handled the
    // stored configuration at its start, never took it.
    EXPECT_EQ(occurrences(read_bytes(host->log_file()), "tdzk config changed, reloading"), 0u);
    EXPECT_TRUE(stops_within(*service, service_pid)) << read_bytes(host->log_file());
}

TEST_F(ServiceE2E, FifoInPlaceOfTheServiceDefinitionIsReplacedAndTheServiceStops)
{
    ASSERT_EQ(mkfifo(host->service_definition_file().c_str(), 0644), 0);
    service = std::make_unique<Child>(host->inside({kProgram}), false, host->log_file());
    ASSERT_TRUE(eventually([&] { return children_of(service->pid()).size() == 1; }));
    service_pid = children_of(service->pid()).front();
    const bool answered = eventually([&] { return host->http("GET", "/qm4420/config.txt").code == 200; });
    EXPECT_TRUE(answered) << read_bytes(host->log_file());
    if (answered) {
        struct stat info = {};
        ASSERT_EQ(lstat(host->service_definition_file().c_str(), &info), 0);
        EXPECT_TRUE(S_ISREG(info.st_mode));
        EXPECT_EQ(read_bytes(host->service_definition_file()),
                  read_bytes(std::string(QM_SOURCE_DIR) +
                             "/src/settings/tests/fixtures/service_definition.pb.bin"));
    }
    EXPECT_TRUE(stops_within(*service, service_pid)) << read_bytes(host->log_file());
}

TEST_F(ServiceE2E, SilentClientsDoNotKeepAFourthFromBeingAnswered)
{
    start_service();
    // Three connections that send nothing take the three workers; a fourth
    // client is answered once the web server has given up on them. Each
    // silent one then reads to its end and tells how long after its opening
    // the server closed it, from the kernel's stamps of the two (TCP_INFO's
    // last data sent, the handshake here, and last ACK received, the server's
    // FIN), so that a client slow to read does not count against the server.
    const std::string clients = "import http.client, socket, struct\n"
                                "silent = [socket.create_connection(('127.0.0.1', 85)) for _ in range(3)]\n"
                                "c = http.client.HTTPConnection('127.0.0.1', 85)\n"
                                "try:\n"
                                "    c.request('GET', '/qm4420/config.txt')\n"
                                "    print(c.getresponse().status, flush=True)\n"
                                "except Exception as e:\n"
                                "    print('no answer', e, flush=True)\n"
                                "for s in silent:\n"
                                "    try:\n"
                                "        while s.recv(4096):\n"
                                "            pass\n"
                                "    except OSError as e:\n"
                                "        print('reset', e, flush=True)\n"
                                "        continue\n"
                                "    info = s.getsockopt(socket.IPPROTO_TCP, socket.TCP_INFO, 64)\n"
                                "    # tcpi_last_data_sent and tcpi_last_ack_recv, in ms before now\n"
                                "    sent, acked = struct.unpack_from('I8xI', info, 44)\n"
                                "    print(sent - acked, flush=True)\n";
    Child client(host->inside({"python3", "-c", clients}), false);
    std::string line;
    ASSERT_TRUE(client.read_line(line)) << "the fourth client was never answered";
    EXPECT_EQ(line, "200");
    // The service gives a client 5 s to send its request, where the web
    // server's default is 30 s: the bound sits between them, far on the slow
    // side of the service's own.
    constexpr int64_t cut_ms = 5000;
    constexpr int64_t bound_ms = 20000;
    for (int silent = 0; silent < 3; ++silent) {
        ASSERT_TRUE(client.read_line(line)) << "silent connection " << silent << " was never closed";
        int64_t closed_after_ms = 0;
        ASSERT_TRUE(tulvar::try_parse(line, &closed_after_ms)) << line;
        EXPECT_GE(closed_after_ms, cut_ms - 1000) << "silent connection " << silent << " closed at once";
        EXPECT_LT(closed_after_ms, bound_ms)
            << "silent connection " << silent << " closed after " << closed_after_ms << " ms";
    }
    client.wait();
    EXPECT_EQ(stop_service(), 0);
}

TEST_F(ServiceE2E, ImportThatCannotReadItsInputOrAsksTooManyRetriesStoresNothing)
{
    Child exported(host->inside({kProgram, "--export"}), false);
    exported.read_all();
    ASSERT_EQ(exported.wait(), 0);
    const std::string before = read_bytes(host->settings_file());
    ASSERT_FALSE(before.empty());

    // Standard input a directory: every read fails.
    Child from_directory(host->inside({"sh", "-c", std::string("exec ") + kProgram + " --import < /"}),
                         false);
    EXPECT_EQ(from_directory.read_all(), "failed to import");
    const int directory_status = from_directory.wait();
    EXPECT_TRUE(WIFEXITED(directory_status) && WEXITSTATUS(directory_status) == 1);
    EXPECT_EQ(read_bytes(host->settings_file()), before);

    Child too_many(host->inside({kProgram, "--import"}), true);
    too_many.write_line("enabled: true");
    too_many.write_line("retries: 1000000");
    too_many.write_line("");
    EXPECT_EQ(too_many.read_all(), "failed to import");
    const int retries_status = too_many.wait();
    EXPECT_TRUE(WIFEXITED(retries_status) && WEXITSTATUS(retries_status) == 1);
    EXPECT_EQ(read_bytes(host->settings_file()), before);
}

} // namespace
