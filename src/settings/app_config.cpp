/*
 * The settings store behind app_config. It loads the settings file once when built, falling back
 * to fixed defaults when the file cannot be used, and keeps the settings as a constant shared
 * pointer guarded by one mutex. Readers get fresh copies. Writers build a new settings object,
 * save it to the file and only then swap it in, so memory never holds settings the file refused.
 * The destructor saves once more.
 */
#include "settings/app_config.h"

#include "settings/proto_file.h"
#include "settings/service_definition.h"
#include "tulvar/log.h"

#include <boost/lexical_cast.hpp>
#include <boost/uuid/random_generator.hpp>
#include <boost/uuid/uuid_io.hpp>

#include <mutex>

namespace {

using Settings = std::shared_ptr<const qm4420::Config>;

// Used when the file is missing, empty, not a regular file or unparsable; the service starts
// disabled.
std::shared_ptr<qm4420::Config> default_settings()
{
    auto settings = std::make_shared<qm4420::Config>();
    settings->set_rev(1);
    settings->set_enabled(false);
    settings->set_serial_port("/dev/ttyACM0");
    settings->set_timeout_milliseconds(1000);
    settings->set_retries(2);
    settings->set_min_brightness(20);
    settings->set_max_brightness(80);
    return settings;
}

// A random version-4 UUID in its 36-character lower-case text form.
std::string make_uuid()
{
    boost::uuids::random_generator generator;
    return boost::lexical_cast<std::string>(generator());
}

class app_config_impl : public app_config
{
public:
    // path_ is declared before settings_, so it is already set when load reads it.
    explicit app_config_impl(std::string path) : path_(std::move(path)), settings_(load(path_)) {}

    ~app_config_impl() override
    {
        // Taking the lock keeps a concurrent set or update from replacing the settings while they
        // are being saved.
        std::lock_guard<std::mutex> lock(mutex_);
        save_app_config(settings_, path_);
    }

    void save_service_definition(const std::string& path) override { save_service_definition_file(path); }

    bool set(const std::shared_ptr<qm4420::Config>& settings) override
    {
        // The store keeps its own constant copy, so no caller can change
        // the stored settings afterwards.
        Settings copy = std::make_shared<const qm4420::Config>(*settings);
        std::lock_guard<std::mutex> lock(mutex_);
        return store(std::move(copy));
    }

    bool update(const std::function<bool(qm4420::Config&)>& change) override
    {
        std::lock_guard<std::mutex> lock(mutex_);
        // The change works on a copy: when it returns false or the save fails, settings_ is left
        // untouched.
        auto changed = std::make_shared<qm4420::Config>(*settings_);
        if (!change(*changed)) {
            return false;
        }
        return store(std::move(changed));
    }

    std::shared_ptr<qm4420::Config> get() const override
    {
        std::lock_guard<std::mutex> lock(mutex_);
        // A copy, so callers can neither alter the stored settings nor see them change under them.
        return std::make_shared<qm4420::Config>(*settings_);
    }

    bool enabled() const override
    {
        std::lock_guard<std::mutex> lock(mutex_);
        return settings_->enabled();
    }

private:
    // Saves the settings and, once they are saved, replaces the stored ones
    // by them: settings the file did not take are never put in use. The
    // caller holds the lock.
    bool store(Settings settings)
    {
        if (!save_app_config(settings, path_)) {
            return false;
        }
        settings_ = std::move(settings);
        return true;
    }

    static Settings load(const std::string& path)
    {
        std::shared_ptr<qm4420::Config> settings;
        try {
            settings = load_as<qm4420::Config>(path);
        } catch (const ProtoFileException&) {
            tulvar::Log(tulvar::TraceLevel::Verbose) << "using the default configuration";
            settings = default_settings();
        }
        // A new UUID is saved at once so later starts reuse it; if that save fails, it is only
        // logged, and the next start makes another UUID.
        if (settings->uuid().empty()) {
            settings->set_uuid(make_uuid());
            save_app_config(settings, path);
        }
        return settings;
    }

    const std::string path_;
    mutable std::mutex mutex_;
    Settings settings_;
};

} // namespace

// Converts ProtoFileException into a logged false, so callers need no exception handling.
bool save_app_config(const Settings& settings, const std::string& path)
{
    try {
        save_as(settings, path);
    } catch (const ProtoFileException&) {
        tulvar::Log(tulvar::TraceLevel::Error) << "Failed to save config to disk";
        return false;
    }
    tulvar::Log(tulvar::TraceLevel::Debug) << "saved config to disk";
    return true;
}

std::shared_ptr<app_config> build_app_config(const std::string& path)
{
    return std::make_shared<app_config_impl>(path);
}
