#pragma once
// The settings store: the service settings in memory and in the settings
// file, handed out as copies and replaced as a whole.

#include "service.pb.h"

#include <memory>
#include <string>

// Where the service keeps its settings.
inline constexpr const char* settings_file_path = "/etc/qm4420.conf";

class app_config
{
public:
    // Replaces the stored settings by a copy of the given ones and saves
    // them; the result is that of the save.
    virtual bool set(const std::shared_ptr<qm4420::Config>& settings) = 0;
    // A new copy of the stored settings, owned by the caller.
    virtual std::shared_ptr<qm4420::Config> get() const = 0;
    // The stored settings' enabled flag.
    virtual bool enabled() const = 0;
    // Saves the settings once more.
    virtual ~app_config() = default;
};

// Loads the settings file (defaults when it cannot be used, a new UUID when
// the settings have none) and returns the store over it.
std::shared_ptr<app_config> build_app_config(const std::string& path = settings_file_path);

// Saves the settings to the file and logs the outcome; false when the file
// could not be written.
bool save_app_config(const std::shared_ptr<const qm4420::Config>& settings,
                     const std::string& path = settings_file_path);
