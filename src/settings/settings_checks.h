#pragma once
// What the service accepts from a client or an import before it stores
// settings. The store itself checks no value, so a settings file that
// already holds any value still loads.

#include "service.pb.h"

#include <cstddef>

// The longest settings text or form taken from a client or an import.
inline constexpr std::size_t settings_text_limit = 1024 * 1024;

// The most repeated attempts of one serial exchange, as the settings page
// offers them. An exchange with a silent controller takes about one second
// per attempt, so a larger number would hold the controller link, and every
// change of the settings, for as long as that.
inline constexpr unsigned max_retries = 5;

// Whether settings sent by a client or imported may be stored.
inline bool settings_acceptable(const qm4420::Config& settings)
{
    return settings.retries() <= max_retries;
}
