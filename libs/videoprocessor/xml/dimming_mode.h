#pragma once
// The dimming mode of a sign, which both documents hold and write with the
// same words.

#include "xml/text_codecs.h"

namespace vpxml {

enum class DimmingModeType : int
{
    Auto = 0,
    Manual = 1,
    Schedule = 2,
    Gps = 3,
    Vmax = 4,
    Remote = 5,
    Override = 6, // reported by the status only; the configuration knows the modes before it
};

inline constexpr codecs::EnumWord<DimmingModeType> kDimmingModeWords[] = {
    {DimmingModeType::Auto, "auto"},         {DimmingModeType::Manual, "manual"},
    {DimmingModeType::Schedule, "schedule"}, {DimmingModeType::Gps, "gps"},
    {DimmingModeType::Vmax, "vmax"},         {DimmingModeType::Remote, "remote"},
    {DimmingModeType::Override, "override"}};

/// The modes a configuration holds: all but the override.
inline constexpr std::size_t kConfiguredDimmingModes = 6;

} // namespace vpxml
