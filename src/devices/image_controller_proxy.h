#pragma once

#include "devices/give_way.h"
#include "devices/image_controller.h"

#include "settings/app_config.h"

#include <memory>

// The one object through which the service core reaches the controller link:
// an image controller that forwards to the image controller it holds, and
// answers like a device that does not answer while it holds none. It owns the
// link's exchange driver and takes the port settings from the settings store.
//
// Only the core service thread calls the proxy and, through it, the device
// models and the exchange driver. Nothing here takes a lock: `clear` and
// `add_image_controller` swap the held controller unguarded by design, and a
// call from any other thread would race with them and with the exchanges on
// the line.
class image_controller_proxy : public image_controller
{
public:
    // Re-reads serial port, time-out and retries from the settings; the next
    // exchange uses them.
    virtual void init() = 0;
    // Drops the held image controller with its clusters.
    virtual void clear() = 0;
    // Holds a new image controller with no clusters, in place of any held one.
    virtual void add_image_controller() = 0;
    // Adds a cluster controller at `address` to the held image controller;
    // without one the cluster is dropped.
    virtual void add_cluster(int address) = 0;
};

// A proxy holding no image controller, whose exchange driver is set up from
// the settings. Nothing is sent on the line. An exchange that gets no reply
// makes no further attempt once `way` asks it to give way, and notes there
// that it did.
std::shared_ptr<image_controller_proxy>
build_image_controller_proxy(const std::shared_ptr<app_config>& settings,
                             std::shared_ptr<give_way> way = nullptr);
