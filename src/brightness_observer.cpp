#include "brightness_observer.h"

#include "settings/settings_checks.h"
#include "whole_numbers.h"

#include "config/config_root.h"
#include "devices/image_controller.h"

#include <algorithm>

namespace {

// The highest level the cluster broadcast and the manual level use.
constexpr int kTopLevel = 99;

} // namespace

void brightness_observer::handle(const std::shared_ptr<VpCfg::CConfig>& config)
{
    if (!config) {
        return;
    }
    applied = false;
    const auto* output = dynamic_cast<const VpCfg::CVessix6Output*>(config->Outputs[0]);
    if (output == nullptr) {
        return;
    }
    const VpCfg::CDimming& dimming = output->Dimming;
    // The limits are percentages. Clients can store no others, but settings
    // written before they were checked may hold any number, which is held
    // to the nearer end; the manual level then stays within 0..100 as well.
    min_level = clamp_brightness(truncate_to_int(dimming.MinLevel));
    max_level = clamp_brightness(truncate_to_int(dimming.MaxLevel));
    if (dimming.Mode == static_cast<int>(VpCfg::DimmingModeType::Auto)) {
        automatic = true;
        return;
    }
    // Every other mode (manual, schedule, gps, vmax, remote) is manual here.
    automatic = false;
    int manual = std::clamp(truncate_to_int(dimming.ManualLevel), 0, kTopLevel);
    manual = std::max(manual, min_level);
    level = std::min(manual, max_level);
}

void brightness_observer::update(const std::shared_ptr<image_controller>& controller)
{
    if (!controller || applied) {
        return;
    }
    if (broadcast_pending) {
        const auto clusters = controller->clusters();
        if (!clusters.empty()) {
            // A broadcast: the first cluster's write reaches all of them.
            clusters.front()->set_brightness(kTopLevel);
            broadcast_pending = false;
        }
    }
    applied = automatic ? controller->set_auto_brightness(min_level, max_level)
                        : controller->set_manual_brightness(min_level, max_level, level);
}
