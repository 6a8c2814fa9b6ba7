#pragma once
// The service's two documents, the configuration and the status, held for
// every thread that needs them. Callers always get deep copies; the stored
// documents are never changed in place. A change of the configuration is
// saved to its file by the caller's thread before it is stored, so a change
// reported as stored is on disk; the file is saved once more when the cache
// is destroyed.

#include "settings/app_config.h"

#include <chrono>
#include <cstddef>
#include <functional>
#include <memory>
#include <string>

namespace VpCfg {
class CConfig;
}
namespace VpSts {
class CStatus;
}

// Where the configuration document is kept.
inline constexpr const char* config_file_path = "/etc/qm4420.d/config.xml";

class cache
{
public:
    virtual ~cache() = default;
    // A deep copy of the configuration with output 0's brightness limits
    // taken from the settings; null when the cache holds none.
    virtual std::shared_ptr<VpCfg::CConfig> get_config() = 0;
    // A deep copy of the status with the system data stamped in; null
    // before the first status is stored.
    virtual std::shared_ptr<VpSts::CStatus> get_status() = 0;
    // Saves the configuration (the caller no longer changes it) to its file,
    // records the change time in the settings, and output 0's limits when it
    // is the image controller's output, and stores it, in one step: no
    // reader sees the document without its limits, nor before its file holds
    // it. Readers go on while the file's new content is written; other
    // changes wait. True when the configuration was stored. False, with
    // nothing stored and the configuration file and the settings as they
    // were, for a null one and when either file could not be saved.
    virtual bool set_config(const std::shared_ptr<VpCfg::CConfig>& config) = 0;
    // The stored configuration as get_config gives it, a new deep copy at
    // every call (null when the cache holds none). A change that replaces
    // the document whole need not ask for it, and no copy is made.
    using config_reader = std::function<std::shared_ptr<VpCfg::CConfig>()>;
    // A change of the stored configuration: it returns the document to store
    // in place of the current one, or null to store nothing.
    using config_change = std::function<std::shared_ptr<VpCfg::CConfig>(const config_reader& current)>;
    // Changes the stored configuration in one step, as set_config stores it:
    // no other change comes between what the change reads and the store of
    // what it returns. The change runs holding the cache's locks: it must not
    // call the cache. True when a document was stored; what the change
    // returns is refused as set_config refuses it.
    virtual bool update_config(const config_change& change) = 0;
    // The two halves of a backup record.
    struct settings_and_config
    {
        // A copy of the stored settings.
        std::shared_ptr<qm4420::Config> settings;
        // The configuration as get_config gives it, with the limits of these
        // very settings; null when the cache holds none.
        std::shared_ptr<VpCfg::CConfig> config;
    };
    // The settings and the configuration read in one step: no change of the
    // configuration comes between the two readings, so they are both from
    // before it or both from after it.
    virtual settings_and_config get_backup() = 0;
    // Restores a backup record in one step: replaces the settings by a copy
    // of the given ones, with their own limits and change time, which the
    // configuration is served with from then on, and saves and stores the
    // configuration (the caller no longer changes it) as set_config does. No
    // reader and no change of the configuration comes in between. True
    // when both were stored; false, with nothing stored and both files as
    // they were, for a null configuration or null settings, and when either
    // file could not be saved.
    virtual bool restore_backup(const std::shared_ptr<VpCfg::CConfig>& config,
                                const std::shared_ptr<qm4420::Config>& settings) = 0;
    // Stores a copy of the status.
    virtual bool set_status(const std::shared_ptr<VpSts::CStatus>& status) = 0;

    // The configuration as XML text, as get_config gives it; empty when the
    // cache holds none.
    std::string save_config_to_string();
    // Checks and parses a configuration in XML text and stores it as
    // set_config does; false, with nothing stored, when the text is refused
    // or set_config refuses the document.
    bool parse_config_from_string(const std::string& text);
};

// From this size of its XML text on, a document is large: releasing it, and
// a request body of that size, gives the memory back to the system.
inline constexpr std::size_t large_document_size = 1024 * 1024;

// The configuration as XML text; empty for none.
std::string config_text(const std::shared_ptr<VpCfg::CConfig>& config);

// Largest configuration document the service takes from a client: the text
// a client sends, and the document's stored form (config_text), which
// clients read back and may send again.
inline constexpr std::size_t config_document_limit = 16 * 1024 * 1024;
// The most output 0's brightness limits, which a document is served with
// from the settings, can make its stored form longer: each is written with
// one decimal, from "0.0" to "100.0".
inline constexpr std::size_t brightness_limits_room = 2 * (sizeof "100.0" - sizeof "0.0");
// The largest configuration document served (a configuration GET, the
// `xml` of a backup record), and taken back: a stored form within
// config_document_limit with output 0's limits at their widest.
inline constexpr std::size_t config_served_limit = config_document_limit + brightness_limits_room;

// Whether the configuration's stored form, with output 0's brightness
// limits counted at their widest, is at most config_served_limit bytes: a
// document stored at config_document_limit is taken, and whatever limits
// the settings give it, it is served as a document that is taken. Writing it stops as soon as it is known to
// be longer, so the check costs in proportion to the limit however far the document would pass it. A document
// that parse_config_text or the cache's readers gave keeps the text, which saving it then writes as it
// stands: it must not be changed after a check that took it.
bool stored_form_within_limit(VpCfg::CConfig& config);

// A configuration in XML text, checked as every configuration the service
// takes: it must load; when it has outputs, output 0 must be the image
// controller's output with cluster controllers only and brightness levels
// in order; and its stored form must be within the limit of
// stored_form_within_limit (else a warning is logged). Null when refused.
std::shared_ptr<VpCfg::CConfig> parse_config_text(const std::string& text);

// Builds the cache stack over the settings store; loads the configuration
// file.
std::shared_ptr<cache> buildCache(const std::shared_ptr<app_config>& settings,
                                  const std::string& config_path = config_file_path);

// The current UTC time as "2021-12-03T14:05:09Z".
std::string time_of_day();

// An uptime as ISO 8601 text in whole days, hours, minutes and seconds
// ("P0DT1H2M3S").
std::string uptime_text(std::chrono::steady_clock::duration elapsed);

// The build date and the service version ("Dec  3 2021-1.5.0.145"), which
// the status reports as both firmware versions.
std::string firmware_version();
