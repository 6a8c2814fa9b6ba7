#pragma once
// The settings store: the service settings in memory and in the settings
// file, handed out as copies and replaced as a whole.

#include "service.pb.h"

#include <functional>
#include <memory>
#include <string>

// Where the service keeps its settings.
inline constexpr const char* settings_file_path = "/etc/qm4420.conf";

// Where the platform gateway reads which public paths lead to the service.
inline constexpr const char* service_definition_path = "/srv/qsp/us/qm4420/service_definition.pb.bin";

class app_config
{
public:
    // Writes the gateway's service-definition file when it cannot be read;
    // a file that reads is left as it is. Failures are logged, never thrown.
    virtual void save_service_definition(const std::string& path = service_definition_path) = 0;
    // Saves a copy of the given settings and, once it is saved, makes it the
    // stored settings. False when the save failed: the stored settings then
    // stay as they were.
    virtual bool set(const std::shared_ptr<qm4420::Config>& settings) = 0;
    // A new copy of the stored settings, owned by the caller.
    virtual std::shared_ptr<qm4420::Config> get() const = 0;
    // The stored settings' enabled flag.
    virtual bool enabled() const = 0;
    // Changes the stored settings in one step, so that no other change can
    // come between reading and storing them: the change is applied to a copy
    // of the stored settings under the store's lock, and the copy is saved
    // and replaces them. A change that gives false stores nothing. True when
    // the change was stored; a failed save is logged and, as with `set`,
    // leaves the stored settings as they were. The change runs holding the
    // store's lock: it must not call the store.
    virtual bool update(const std::function<bool(qm4420::Config&)>& change) = 0;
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
