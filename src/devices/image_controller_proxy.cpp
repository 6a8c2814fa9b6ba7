/*
 * Implements the proxy. Every image_controller call is forwarded to the held controller when there
 * is one; otherwise it answers null, unknown, false, 0 or an empty list. The held controller and
 * every cluster built later share the one driver made in the factory, so new port settings from
 * init reach all of them without rebuilding. Replacing or clearing the held controller drops its
 * cluster list with it.
 */
#include "devices/image_controller_proxy.h"

#include "devices/serial_driver_impl.h"

#include "morsk/serial_driver.h"

namespace {

class image_controller_proxy_impl : public image_controller_proxy
{
public:
    image_controller_proxy_impl(std::shared_ptr<app_config> settings, std::shared_ptr<serial_driver> driver)
        : settings_(std::move(settings)), driver_(std::move(driver))
    {
    }

    std::shared_ptr<qm4420::ControllerStatus> get_status() const override
    {
        return controller_ ? controller_->get_status() : nullptr;
    }
    qm4420::DisplayMode get_display_content() const override
    {
        return controller_ ? controller_->get_display_content() : qm4420::unknown;
    }
    bool set_display_content(const qm4420::DisplayMode mode) override
    {
        return controller_ && controller_->set_display_content(mode);
    }
    std::shared_ptr<qm4420::LightSensorParameters> get_light_sensor_params() const override
    {
        return controller_ ? controller_->get_light_sensor_params() : nullptr;
    }
    bool set_auto_brightness(int min, int max) override
    {
        return controller_ && controller_->set_auto_brightness(min, max);
    }
    bool set_manual_brightness(int min, int max, int level) override
    {
        return controller_ && controller_->set_manual_brightness(min, max, level);
    }
    int get_brightness() const override { return controller_ ? controller_->get_brightness() : 0; }
    int led_fail_count() const override { return controller_ ? controller_->led_fail_count() : 0; }
    void add(const std::shared_ptr<cluster_controller>& cluster) override
    {
        if (controller_) {
            controller_->add(cluster);
        }
    }
    std::vector<std::shared_ptr<cluster_controller>> clusters() const override
    {
        return controller_ ? controller_->clusters() : std::vector<std::shared_ptr<cluster_controller>>{};
    }

    void init() override
    {
        // The settings are read once per call, so a later change to them takes effect only after
        // init runs again.
        const auto config = settings_->get();
        driver_->init(config->serial_port(), config->timeout_milliseconds(), config->retries());
    }
    void clear() override { controller_.reset(); }
    void add_image_controller() override { controller_ = build_image_controller(driver_); }
    // The cluster is built even when no image controller is held; add then drops it.
    void add_cluster(int address) override { add(build_cluster_controller(driver_, address)); }

private:
    std::shared_ptr<app_config> settings_;
    std::shared_ptr<image_controller> controller_;
    std::shared_ptr<serial_driver> driver_;
};

} // namespace

std::shared_ptr<image_controller_proxy>
build_image_controller_proxy(const std::shared_ptr<app_config>& settings, std::shared_ptr<give_way> way)
{
    // The morsk driver is made with a null first argument and a 15-second duration, then wrapped
    // with way, which may be null.
    auto driver = std::make_shared<serial_driver_impl>(
        morsk::make_serial_driver(nullptr, tulvar::Seconds(15)), std::move(way));
    auto proxy = std::make_shared<image_controller_proxy_impl>(settings, driver);
    // init runs before the proxy is returned, so the driver has port, time-out and retries before
    // any exchange.
    proxy->init();
    return proxy;
}
