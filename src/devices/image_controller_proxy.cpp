#include "devices/image_controller_proxy.h"

#include "devices/serial_driver_impl.h"

#include "morsk/serial_driver.h"

namespace {

class image_controller_proxy_impl : public image_controller_proxy
{
public:
    image_controller_proxy_impl(std::shared_ptr<app_config> settings, std::shared_ptr<serial_driver> driver)
        : settings(std::move(settings)), driver(std::move(driver))
    {
    }

    std::shared_ptr<qm4420::ControllerStatus> get_status() const override
    {
        return controller ? controller->get_status() : nullptr;
    }
    qm4420::DisplayMode get_display_content() const override
    {
        return controller ? controller->get_display_content() : qm4420::unknown;
    }
    bool set_display_content(const qm4420::DisplayMode mode) override
    {
        return controller && controller->set_display_content(mode);
    }
    std::shared_ptr<qm4420::LightSensorParameters> get_light_sensor_params() const override
    {
        return controller ? controller->get_light_sensor_params() : nullptr;
    }
    bool set_auto_brightness(int min, int max) override
    {
        return controller && controller->set_auto_brightness(min, max);
    }
    bool set_manual_brightness(int min, int max, int level) override
    {
        return controller && controller->set_manual_brightness(min, max, level);
    }
    int get_brightness() const override { return controller ? controller->get_brightness() : 0; }
    int led_fail_count() const override { return controller ? controller->led_fail_count() : 0; }
    void add(const std::shared_ptr<cluster_controller>& cluster) override
    {
        if (controller) {
            controller->add(cluster);
        }
    }
    std::vector<std::shared_ptr<cluster_controller>> clusters() const override
    {
        return controller ? controller->clusters() : std::vector<std::shared_ptr<cluster_controller>>{};
    }

    void init() override
    {
        const auto config = settings->get();
        driver->init(config->serial_port(), config->timeout_milliseconds(), config->retries());
    }
    void clear() override { controller.reset(); }
    void add_image_controller() override { controller = build_image_controller(driver); }
    void add_cluster(int address) override { add(build_cluster_controller(driver, address)); }

private:
    std::shared_ptr<app_config> settings;
    std::shared_ptr<image_controller> controller;
    std::shared_ptr<serial_driver> driver;
};

} // namespace

std::shared_ptr<image_controller_proxy>
build_image_controller_proxy(const std::shared_ptr<app_config>& settings)
{
    auto driver =
        std::make_shared<serial_driver_impl>(morsk::make_serial_driver(nullptr, tulvar::Seconds(15)));
    auto proxy = std::make_shared<image_controller_proxy_impl>(settings, driver);
    proxy->init();
    return proxy;
}
