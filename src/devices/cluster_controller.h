#pragma once

#include "devices/serial_driver.h"

#include "service.pb.h"

#include <memory>

// One cluster controller of the display, at a numbered address on the
// controller link, spoken to at 38400 baud. Failures come back as null.
class cluster_controller
{
public:
    virtual ~cluster_controller() = default;
    virtual std::shared_ptr<qm4420::ClusterStatus> get_status() = 0;
    virtual std::shared_ptr<qm4420::LedErrors> get_led_errors() = 0;
    // Broadcasts the level to every cluster on the line; nothing is read back.
    virtual void set_brightness(int level) = 0;
};

// A cluster model on `driver`; the low 8 bits of `address` go into its frames.
std::shared_ptr<cluster_controller> build_cluster_controller(const std::shared_ptr<serial_driver>& driver,
                                                             int address);
