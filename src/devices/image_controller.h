#pragma once

#include "devices/cluster_controller.h"
#include "devices/serial_driver.h"

#include "service.pb.h"

#include <memory>
#include <vector>

// The display's image controller, at address 1 on the controller link, spoken
// to at 115200 baud; it also holds the display's cluster controllers. Failures
// come back as null, 0, `unknown` or false; only the brightness writes log.
class image_controller
{
public:
    virtual ~image_controller() = default;
    virtual std::shared_ptr<qm4420::ControllerStatus> get_status() const = 0;
    virtual qm4420::DisplayMode get_display_content() const = 0;
    virtual bool set_display_content(const qm4420::DisplayMode mode) = 0;
    virtual std::shared_ptr<qm4420::LightSensorParameters> get_light_sensor_params() const = 0;
    // Brightness follows the light sensor between min and max.
    virtual bool set_auto_brightness(int min, int max) = 0;
    // A fixed level (0..100), no lower than min.
    virtual bool set_manual_brightness(int min, int max, int level) = 0;
    virtual int get_brightness() const = 0;
    // The sum over the clusters of each one's largest LED error count.
    virtual int led_fail_count() const = 0;
    virtual void add(const std::shared_ptr<cluster_controller>& cluster) = 0;
    virtual std::vector<std::shared_ptr<cluster_controller>> clusters() const = 0;
};

// A new image controller on `driver`, with no clusters.
std::shared_ptr<image_controller> build_image_controller(const std::shared_ptr<serial_driver>& driver);
