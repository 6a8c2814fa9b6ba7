#pragma once
// What the service accepts from a client or an import before it stores
// settings. The store itself checks no value, so a settings file that
// already holds any value still loads.

#include "service.pb.h"
#include "settings/unknown_field_nesting.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>

// The longest settings text or form taken from a client or an import.
inline constexpr std::size_t settings_text_limit = 1024 * 1024;

// Room in the settings for what the service writes into them itself once
// they are stored (the UUID, the time of the last configuration change, the
// brightness limits): settings a settings body brought stay within the limit
// below with them, so a backup taken of them restores.
inline constexpr std::size_t service_fields_room = 1024;
// Settings from a client or an import of at most this size in wire format,
// the form of the settings file, are taken whatever they hold (see
// settings_stored_limit): settings that come inside a backup record may be
// as large as the settings routes take in their own bodies, with the
// service's own fields.
inline constexpr std::size_t settings_wire_limit = settings_text_limit + service_fields_room;

// The most the fields the service writes into the settings itself weigh in
// wire format, each with its key and length: the UUID it makes at a start
// that finds none (36 characters), the time of the last configuration
// change ("2021-12-03T14:05:09Z") and output 0's two brightness limits
// (varints of up to 5 bytes).
inline constexpr std::size_t service_fields_widest = (2 + 36) + (2 + 20) + 2 * (1 + 5);
static_assert(service_fields_widest <= service_fields_room, "the room holds the service's fields");

// The settings' wire size with each of the service's own fields counted at
// no less than the widest the service writes it: what they may grow to once
// the service writes those fields. Writing them never makes it larger.
inline std::size_t settings_weight(const qm4420::Config& settings)
{
    const auto room = [](std::size_t widest, std::size_t size) { return size < widest ? widest - size : 0; };
    const auto string_size = [](const std::string& text) { return text.empty() ? 0 : 2 + text.size(); };
    const auto number_size = [](std::uint32_t value) {
        std::size_t size = 2;
        for (; value >= 0x80; value >>= 7) {
            ++size;
        }
        return value == 0 ? 0 : size;
    };
    return settings.ByteSizeLong() + room(2 + 36, string_size(settings.uuid())) +
           room(2 + 20, string_size(settings.xml_cfg_modified())) +
           room(1 + 5, number_size(settings.min_brightness())) +
           room(1 + 5, number_size(settings.max_brightness()));
}

// The most settings from outside may weigh so: settings_wire_limit, and the
// service's own fields at their widest. Settings within settings_wire_limit
// in wire format are within it whatever they hold, and settings within it
// stay within it whatever the service writes into them, so their backup
// restores.
inline constexpr std::size_t settings_stored_limit = settings_wire_limit + service_fields_widest;

// How many times its bytes a string's content may take in each form the
// service prints a message in: the text printer writes a control byte (and
// DEL, which a document's text may hold) as an octal escape of 4 bytes, the
// JSON printer a control byte, DEL, '<' or '>' as a \u escape of 6 bytes.
inline constexpr long long text_escaping = 4;
inline constexpr long long json_escaping = 6;
// Room for what the text and JSON of the settings or of a backup record add
// besides their fields' content: names, numbers, punctuation, indentation.
// The settings have nine fields, none printed longer than 64 bytes besides
// a string's content.
inline constexpr long long printed_framing_room = 1024;

// The longest settings text "--import" takes: the text of the largest
// settings stored, as "--export" prints them (and the settings routes take
// them back).
inline constexpr std::size_t settings_text_import_limit =
    static_cast<std::size_t>(text_escaping) * settings_stored_limit + printed_framing_room;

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
    return settings_weight(settings) <= settings_stored_limit &&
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
