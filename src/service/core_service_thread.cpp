#include "core_service.h"

#include "brightness_observer.h"
#include "cache.h"
#include "change_notifier.h"
#include "config/config_root.h"
#include "devices/give_way.h"
#include "devices/image_controller_proxy.h"
#include "pixel_test.h"
#include "pool.h"
#include "readings_pass.h"
#include "routes/backup_route.h"
#include "routes/config_route.h"
#include "routes/licensing_route.h"
#include "routes/root_route.h"
#include "routes/sysctrl_route.h"
#include "sensors_observer.h"
#include "settings/app_config.h"
#include "status/status.h"
#include "status/status_writer.h"
#include "tulvar/log.h"

#include <CivetServer.h>

#include <cstdint>
#include <string>
#include <tuple>

namespace {

constexpr int disabled_min_brightness = 20;
constexpr int disabled_max_brightness = 80;
constexpr std::size_t light_pool_capacity = 400;
constexpr const char* request_timeout_ms = "5000";

std::unique_ptr<CivetServer> start_web_server()
{
    // Three workers serve every route, so a client that connects and sends
    // nothing, or stops in the middle of its request, must not hold one for
    // long: the web server gives up on a request that has not come whole
    // within this time.
    const std::vector<std::string> options = {"listening_ports",    listening_address, "num_threads", "3",
                                              "request_timeout_ms", request_timeout_ms};
    try {
        return std::make_unique<CivetServer>(options);
    } catch (const CivetException&) {
        return nullptr;
    }
}

// What the exchanges on the line depend on: port, time-out and retries.
std::tuple<std::string, std::uint32_t, std::uint32_t> serial_line_of(const qm4420::Config& settings)
{
    return {settings.serial_port(), settings.timeout_milliseconds(), settings.retries()};
}

} // namespace

core_service::core_service() : stop(false)
{
    thread = std::make_shared<std::thread>(&core_service::thread_entry, this);
}

core_service::~core_service()
{
    stop.store(true);
    thread->join();
    observers.clear();
    thread.reset();
}

void extract_height_and_width(const std::shared_ptr<VpCfg::CConfig>& config, unsigned int& height,
                              unsigned int& width)
{
    if (!config) {
        return;
    }
    const auto* output = dynamic_cast<const VpCfg::ImageControllerOutput*>(config->Outputs[0]);
    if (output == nullptr) {
        return;
    }
    height = output->SignRect.Height;
    width = output->SignRect.Width;
}

void add_route(CivetServer& server, const std::string& path, const std::shared_ptr<IRoute>& route)
{
    tulvar::Log(tulvar::TraceLevel::Verbose) << "adding route " << path;
    server.addHandler(path, route.get());
}

void core_service::thread_entry()
{
    auto server = start_web_server();
    if (!server) {
        tulvar::Log(tulvar::TraceLevel::Error) << "failed to start the server";
        return;
    }
    auto light_pool = build_pool(light_pool_capacity);
    auto settings = build_app_config();
    settings->save_service_definition();
    bool enabled = settings->enabled();

    auto root_route = buildRootRoute();
    auto licensing_route = buildLicensingRoute();
    auto settings_notifier = std::make_shared<ChangeNotifier>();
    auto documents = buildCache(settings);
    auto config_route = buildConfigRoute(settings, settings_notifier, documents);
    auto config_notifier = std::make_shared<ChangeNotifier>();
    auto sysctrl_route = buildSysCtrlRoute(documents, config_notifier);
    auto backup_route = buildBackupRoute(settings, settings_notifier, documents);
    add_route(*server, "/qm4420/licensing", licensing_route);
    add_route(*server, "/qm4420/config", config_route);
    add_route(*server, "/qm4420/assets", root_route);
    add_route(*server, "/qm4420/backup", backup_route);

    // An exchange with a silent controller makes one attempt per second for
    // as many retries as the settings say, which a settings file may set to
    // days: it gives way between attempts once a stop is asked for, new
    // settings wait to be taken, or a configuration change waits while the
    // service is enabled. A disabled loop takes no configuration, so the
    // brightness write of a change to disabled is not cut short by one.
    const auto way = std::make_shared<give_way>([this] { return stop.load(); },
                                                [settings_notifier, config_notifier, settings] {
                                                    return settings_notifier->raised() ||
                                                           (config_notifier->raised() && settings->enabled());
                                                });
    auto proxy = build_image_controller_proxy(settings, way);
    if (enabled) {
        add_route(*server, sysctrl_path, sysctrl_route);
    }

    std::shared_ptr<VpSts::CStatus> status = documents->get_status();
    if (!status) {
        status = std::make_shared<VpSts::CStatus>();
    }
    auto brightness = std::make_shared<brightness_observer>(disabled_min_brightness, disabled_max_brightness);
    observers.push_back(std::make_shared<sensors_observer>(status, proxy, settings));
    observers.push_back(brightness);

    unsigned int height = 0;
    unsigned int width = 0;
    {
        const auto config = documents->get_config();
        for (const auto& observer : observers) {
            observer->handle(config);
        }
        extract_height_and_width(config, height, width);
    }

    // The same changes end the readings step before its next controller, so
    // that the loop takes them at once rather than after every silent
    // controller of the display; the next step goes on with the round. Each
    // step asks at least one controller before it gives way to a change, so
    // that what the pass sends the image controller first never takes the
    // readings' turn.
    readings_pass readings({status, proxy, light_pool, brightness, documents}, readings_pass::sleep_fully,
                           way);
    auto line = serial_line_of(*settings->get());
    while (!stop.load()) {
        if (settings_notifier->take()) {
            tulvar::Log(tulvar::TraceLevel::Info) << "settings changed, reloading";
            // One reading decides both the route and the flag, so the two
            // never disagree when the settings change again meanwhile.
            const bool now_enabled = settings->enabled();
            if (enabled && !now_enabled) {
                tulvar::Log(tulvar::TraceLevel::Verbose) << "disabled";
                tulvar::Log(tulvar::TraceLevel::Verbose) << "delete route " << sysctrl_path;
                server->removeHandler(sysctrl_path);
                // Still with the serial settings from before the change.
                proxy->set_auto_brightness(disabled_min_brightness, disabled_max_brightness);
            } else if (!enabled && now_enabled) {
                tulvar::Log(tulvar::TraceLevel::Verbose) << "enabled";
                add_route(*server, sysctrl_path, sysctrl_route);
            }
            enabled = now_enabled;
            proxy->init();
            // Readings over another line, or with other retries, start a new
            // round; other settings leave the round going on.
            const auto new_line = serial_line_of(*settings->get());
            if (new_line != line) {
                line = new_line;
                readings.start_new_round();
            }
            // The configuration's brightness limits come from the settings.
            config_notifier->raise();
        }
        if (!settings->enabled()) {
            // The display may change meanwhile: enabled again, it is read
            // from the start.
            readings.start_new_round();
            readings_pass::sleep_fully(readings_pass::idle_wait);
            continue;
        }

        qm4420::DisplayMode saved_content = qm4420::dvi;
        bool pixel_test = false;
        if (config_notifier->take()) {
            tulvar::Log(tulvar::TraceLevel::Info) << "tdzk config changed, reloading";
            const auto config = documents->get_config();
            extract_height_and_width(config, height, width);
            if (config) {
                pixel_test = start_pixel_test(*config, *proxy, saved_content, readings.owed_content());
            }
            for (const auto& observer : observers) {
                observer->handle(config);
            }
        }
        for (const auto& observer : observers) {
            observer->update(proxy);
        }
        build_status_writer(status)->write_product_family();
        readings.run(height, width, pixel_test, saved_content);
    }
    // The display is not left on a pixel test's content whose write-back
    // the image controller has not taken yet.
    readings.put_back_content();

    // No route may run once the objects it holds are released.
    server->close();
    server.reset();
}
