#pragma once
// What the service accepts from a client or an import before it stores
// settings. The store itself checks no value, so a settings file that
// already holds any value still loads.

#include "service.pb.h"
#include "settings/unknown_field_nesting.h"

#include <algorithm>
#include <cstddef>

// The longest settings text or form taken from a client or an import.
inline constexpr std::size_t settings_text_limit = 1024 * 1024;

// Room in the settings for what the service writes into them itself once
// they are stored (the UUID, the time of the last configuration change, the
// brightness limits): settings a settings body brought stay within the limit
// below with them, so a backup taken of them restores.
inline constexpr std::size_t service_fields_room = 1024;
// The largest settings taken from a client or an import, in wire format,
// the form of the settings file: settings that come inside a backup record
// are no larger than the settings routes take in their own bodies, with the
// service's own fields.
inline constexpr std::size_t settings_wire_limit = settings_text_limit + service_fields_room;

// The most levels the fields these settings do not know may nest in (see
// unknown_fields_nest_within). No version of the settings has nested fields
// yet. The text printer indents every level by two more blanks, so a level
// costs at most two bytes of wire format and adds four characters to the
// text: within four levels the text stays below ten times the wire size.
inline constexpr int unknown_field_nesting_limit = 4;

// The most repeated attempts of one serial exchange, as the settings page
// offers them. An exchange with a silent controller takes about one second
// per attempt, so a larger number would hold the controller link, and every
// change of the settings, for as long as that.
inline constexpr unsigned max_retries = 5;

// Brightness limits and levels are percentages of the display's full
// brightness. The controller link sends a level as one byte, so a value
// outside them would reach the display wrapped.
inline constexpr int lowest_brightness = 0;
inline constexpr int highest_brightness = 100;

// A brightness limit or level held to the percentages: a value stored
// before they were checked goes to the nearer end rather than wrapping.
inline int clamp_brightness(int level)
{
    return std::clamp(level, lowest_brightness, highest_brightness);
}

// Whether a brightness limit or level is a percentage; NaN is not.
inline bool brightness_acceptable(double level)
{
    return level >= lowest_brightness && level <= highest_brightness;
}

// Whether both limits are percentages and the minimum is not above the
// maximum.
inline bool brightness_limits_acceptable(double min, double max)
{
    return brightness_acceptable(min) && brightness_acceptable(max) && min <= max;
}

// Whether a dimming section sent by a client may be stored: its limits as
// above and its manual level a percentage.
inline bool dimming_levels_acceptable(float min, float max, float manual)
{
    return brightness_limits_acceptable(min, max) && brightness_acceptable(manual);
}

// Whether settings cost to serve what they cost to store: their text, which
// every text reply and the export print, stays within a small multiple of
// their size.
inline bool settings_weight_acceptable(const qm4420::Config& settings)
{
    return settings.ByteSizeLong() <= settings_wire_limit &&
           unknown_fields_nest_within(settings.GetReflection()->GetUnknownFields(settings),
                                      unknown_field_nesting_limit);
}

// Whether settings sent by a client or imported may be stored.
inline bool settings_acceptable(const qm4420::Config& settings)
{
    return settings.retries() <= max_retries &&
           brightness_limits_acceptable(settings.min_brightness(), settings.max_brightness()) &&
           settings_weight_acceptable(settings);
}
