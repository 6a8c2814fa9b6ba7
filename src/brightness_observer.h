#pragma once
// Applies the display brightness that output 0's dimming settings ask for:
// automatic between a minimum and a maximum level, or a manual level. It
// writes once after start and after every configuration it handles,
// repeating the write every pass until the image controller accepts it, and
// broadcasts brightness 99 to the cluster controllers once, on the first
// pass that finds any.

#include "config_observer.h"

class brightness_observer final : public config_observer
{
public:
    explicit brightness_observer(int minimum = 20, int maximum = 80) : min_level(minimum), max_level(maximum)
    {
    }

    void handle(const std::shared_ptr<VpCfg::CConfig>& config) override;
    void update(const std::shared_ptr<image_controller>& controller) override;

    // The last brightness write was accepted.
    bool applied = false;
    // Output 0's dimming mode is automatic.
    bool automatic = true;
    // The broadcast of 99 to the cluster controllers is still to be sent.
    bool broadcast_pending = true;
    // The brightness limits, in percent, held to 0..100.
    int min_level;
    int max_level;
    // The manual level after clamping; kept while in automatic mode.
    int level = 0;
};
