#include "cache.h"

#include "memory_release.h"
#include "settings/regular_file.h"
#include "settings/settings_checks.h"
#include "settings/settings_put_back.h"
#include "version.h"
#include "whole_numbers.h"

#include "config/config_root.h"
#include "status/status.h"
#include "tulvar/atomic_file.h"
#include "tulvar/log.h"
#include "xml/text_codecs.h"

#include <sys/stat.h>

#include <cerrno>
#include <cstring>
#include <ctime>
#include <functional>
#include <limits>
#include <mutex>

namespace {

using tulvar::Log;
using tulvar::TraceLevel;

// The memory and storage figures the status reports, in kilobytes.
constexpr std::uint64_t kFixedKilobytes = 100000;

// Owns the object. When its size is large, releasing it gives the memory the
// allocator keeps back to the system. A configuration of many elements, and
// the status document made from it, are hundreds of megabytes of small
// blocks, spread over the threads' arenas; once the document it replaced is
// gone (the cache's, the service loop's and the routes' copies,
// whichever goes last) the freed blocks would otherwise stay with
// the process while it idles.
template <typename T> std::shared_ptr<T> releasing_memory_when_large(T* object, std::size_t size)
{
    if (size < large_document_size) {
        return std::shared_ptr<T>(object);
    }
    return std::shared_ptr<T>(object, [](T* released) {
        delete released;
        release_free_memory();
    });
}

// A configuration document as the cache makes it. One that passed the check
// of its stored form keeps the text the check wrote until it is saved, so
// the save does not write the document once more.
class cache_document : public VpCfg::CConfig
{
public:
    std::string stored_form;
};

// The stored form a check left with the document, taken out of it; empty
// when there is none.
std::string take_stored_form(VpCfg::CConfig& config)
{
    std::string text;
    if (auto* document = dynamic_cast<cache_document*>(&config)) {
        text.swap(document->stored_form);
    }
    return text;
}

// A new empty document to be read from text of the given size.
std::shared_ptr<VpCfg::CConfig> new_document(std::size_t text_size)
{
    return releasing_memory_when_large<VpCfg::CConfig>(new cache_document, text_size);
}

// Where a document's text comes from: a client, whose text the parse bounds,
// or the service's own file, loaded as it always was.
enum class text_source
{
    client,
    stored
};

// A document read from its XML text; null when the text does not load.
std::shared_ptr<VpCfg::CConfig> parse_document(const std::string& text,
                                               text_source source = text_source::client)
{
    if (text.size() > std::numeric_limits<unsigned>::max()) {
        return nullptr;
    }
    auto config = new_document(text.size());
    const auto length = static_cast<unsigned>(text.size());
    const int code = source == text_source::stored ? config->LoadStored(text.data(), length)
                                                   : config->Load(text.data(), length);
    return code == 0 ? config : nullptr;
}

std::shared_ptr<VpCfg::CConfig> copy_config(const VpCfg::CConfig& config)
{
    std::string text;
    config.SerializeToString(text);
    auto copy = new_document(text.size());
    // A document that does not read back from its own text comes out with
    // the defaults of its classes.
    copy->Load(text.data(), static_cast<unsigned>(text.size()));
    return copy;
}

// Output 0 when it is the image controller's output, else null.
const VpCfg::ImageControllerOutput* image_controller_output(const VpCfg::CConfig& config)
{
    return dynamic_cast<const VpCfg::ImageControllerOutput*>(config.Outputs[0]);
}

// Makes the directory and any missing parents, each 0755 whatever the umask.
bool make_directories(const std::string& directory)
{
    if (directory.empty() || directory == "/" || directory == ".") {
        return true;
    }
    struct stat info = {};
    if (::stat(directory.c_str(), &info) == 0) {
        return S_ISDIR(info.st_mode);
    }
    const std::size_t slash = directory.rfind('/');
    if (slash != std::string::npos && !make_directories(directory.substr(0, slash))) {
        return false;
    }
    if (::mkdir(directory.c_str(), 0755) != 0) {
        return errno == EEXIST;
    }
    return ::chmod(directory.c_str(), 0755) == 0;
}

// The configuration file, saved through the crash-safe writer in two steps:
// the document's text written and synced beside the file, then put in place.
class config_file
{
public:
    explicit config_file(std::string path) : path_(std::move(path)) {}

    const std::string& path() const { return path_; }

    // The file's new content written beside it, after making its directory
    // when it is missing (a fresh installation has none): the stored form a
    // check left with the document (taken out of it), else the document
    // written now. Nothing prepared, and the failure logged, when it cannot
    // be written.
    tulvar::FileReplacement prepare(VpCfg::CConfig& config) const
    {
        const std::size_t slash = path_.rfind('/');
        if (slash != std::string::npos) {
            make_directories(path_.substr(0, slash));
        }
        std::string text = take_stored_form(config);
        tulvar::FileReplacement replacement;
        if (!text.empty() || config.SerializeToString(text) != 0) {
            replacement = tulvar::prepare_file_replacement(path_, text, 0644);
        }
        if (!replacement.prepared()) {
            log_failure();
        }
        return replacement;
    }

    // Puts the prepared content in place and logs the outcome.
    static bool place(tulvar::FileReplacement& replacement)
    {
        if (!replacement.place()) {
            log_failure();
            return false;
        }
        Log(TraceLevel::Debug) << "saved config.xml to disk";
        return true;
    }

    // Both steps at once.
    bool save(VpCfg::CConfig& config) const
    {
        tulvar::FileReplacement replacement = prepare(config);
        return replacement.prepared() && place(replacement);
    }

private:
    static void log_failure() { Log(TraceLevel::Error) << "Failed to save config.xml to disk"; }

    const std::string path_;
};

// The store itself: the two documents in memory. It loads the configuration
// from its file at the start and saves it there once more when destroyed;
// the layer above saves every change to the file before storing it here.
class disk_cache : public cache
{
public:
    explicit disk_cache(std::shared_ptr<const config_file> file) : file_(std::move(file))
    {
        // Anything but a regular file (a FIFO would hold the reader for ever)
        // counts as a file that cannot be read.
        const auto text = read_regular_file(file_->path());
        auto loaded = text ? parse_document(*text, text_source::stored) : nullptr;
        if (loaded) {
            configuration = loaded;
            Log(TraceLevel::Debug) << "loaded config from disk";
        } else {
            Log(TraceLevel::Error) << "Failed to load config from disk";
        }
    }

    ~disk_cache() override
    {
        if (configuration) {
            file_->save(*configuration);
        }
    }

    std::shared_ptr<VpCfg::CConfig> get_config() override
    {
        std::lock_guard<std::mutex> lock(document_mutex);
        return configuration ? copy_config(*configuration) : nullptr;
    }

    std::shared_ptr<VpSts::CStatus> get_status() override
    {
        std::shared_ptr<const std::string> text;
        {
            std::lock_guard<std::mutex> lock(document_mutex);
            text = status_text;
        }
        if (!text) {
            return nullptr;
        }
        // The text never changes once stored, so the copy is read from it
        // without holding the lock: the web server's workers copy in parallel.
        auto copy = std::make_shared<VpSts::CStatus>();
        copy->Load(text->data(), static_cast<std::uint32_t>(text->size()));
        return copy;
    }

    bool set_config(const std::shared_ptr<VpCfg::CConfig>& config) override
    {
        std::lock_guard<std::mutex> document_lock(document_mutex);
        return store(config);
    }

    bool update_config(const config_change& change) override
    {
        std::lock_guard<std::mutex> document_lock(document_mutex);
        return store(change([this] { return configuration ? copy_config(*configuration) : nullptr; }));
    }

    // The store keeps no settings: the layer that exchanges values with the
    // settings store reads and replaces them, holding its own lock.
    settings_and_config get_backup() override { return {nullptr, get_config()}; }
    bool restore_backup(const std::shared_ptr<VpCfg::CConfig>& config,
                        const std::shared_ptr<qm4420::Config>&) override
    {
        return set_config(config);
    }

    bool set_status(const std::shared_ptr<VpSts::CStatus>& new_status) override
    {
        if (!new_status) {
            return false;
        }
        // The stored document is kept as its text, written once here rather
        // than on every get_status; a copy read from it is the document, as
        // every copy through text is.
        auto* written = new const std::string(new_status->ToString());
        auto text = releasing_memory_when_large(written, written->size());
        std::lock_guard<std::mutex> lock(document_mutex);
        status_text = std::move(text);
        return true;
    }

private:
    // Stores the configuration; the caller holds the document lock. A held
    // configuration is replaced, never removed.
    bool store(const std::shared_ptr<VpCfg::CConfig>& config)
    {
        if (!config) {
            return false;
        }
        configuration = config;
        return true;
    }

    const std::shared_ptr<const config_file> file_;
    std::mutex document_mutex;
    std::shared_ptr<VpCfg::CConfig> configuration;
    // The stored status as the XML text of a copy of it; null until the
    // first set_status.
    std::shared_ptr<const std::string> status_text;
};

// A layer over another cache; what a layer does not change it passes on.
class cache_layer : public cache
{
public:
    explicit cache_layer(std::shared_ptr<cache> inner) : inner_(std::move(inner)) {}

    std::shared_ptr<VpCfg::CConfig> get_config() override { return inner_->get_config(); }
    // The inner cache's copy with this layer's stamps.
    std::shared_ptr<VpSts::CStatus> get_status() override
    {
        auto status = inner_->get_status();
        if (status) {
            stamp(*status);
        }
        return status;
    }
    bool set_config(const std::shared_ptr<VpCfg::CConfig>& config) override
    {
        return inner_->set_config(config);
    }
    bool update_config(const config_change& change) override { return inner_->update_config(change); }
    settings_and_config get_backup() override { return inner_->get_backup(); }
    bool restore_backup(const std::shared_ptr<VpCfg::CConfig>& config,
                        const std::shared_ptr<qm4420::Config>& settings) override
    {
        return inner_->restore_backup(config, settings);
    }
    bool set_status(const std::shared_ptr<VpSts::CStatus>& status) override
    {
        return inner_->set_status(status);
    }

protected:
    // Writes what the layer adds to every status copy.
    virtual void stamp(VpSts::CStatus&) {}

    const std::shared_ptr<cache> inner_;
};

// Stamps the system data into the status: time of day, uptime, versions and
// the fixed memory and storage figures.
class info_cache : public cache_layer
{
public:
    using cache_layer::cache_layer;

private:
    void stamp(VpSts::CStatus& status) override
    {
        status.TimeOfDay = time_of_day();
        status.Uptime = uptime_text(std::chrono::steady_clock::now() - started);
        status.FirmwareVersion = firmware_version();
        status.DisplayFirmwareVersion = firmware_version();
        status.TotalSystemMemoryKB = kFixedKilobytes;
        status.FreeSystemMemoryKB = kFixedKilobytes;
        status.TotalSystemStorageKB = kFixedKilobytes;
        status.FreeSystemStorageKB = kFixedKilobytes;
    }

    const std::chrono::steady_clock::time_point started = std::chrono::steady_clock::now();
};

// Exchanges output 0's brightness limits, the service's UUID and the time of
// the last configuration change with the settings store, and saves every
// change of the document to its file before it stores it.
//
// A change is stored whole or not at all: the document's file, the settings
// it brings (its limits and change time, or a backup's settings) and the
// document in memory change together. The file's new content is written
// first, beside the file; then the settings are saved, the file is put in
// place and the document stored in one step. When the settings cannot be
// saved, the new content is dropped; when the file cannot be put in place,
// the settings are put back: each field that still holds what the change
// saved gets its old value again, while a value that another client stored
// meanwhile stays. Nothing is then stored, and what is served and both
// files stay as they were, but for such a settings change of another client.
//
// Two locks: a change holds the change lock from start to end, so changes
// take turns; readers take the short readers' lock, which a change takes
// only for the last step. So no reader sees a document with the limits of
// another, and no reader waits while a large document is being written.
// Order: the change lock, then the readers' lock, then the locks of the
// settings store and of the store below; the settings store never calls the
// cache holding its own.
class proto_cache : public cache_layer
{
public:
    proto_cache(std::shared_ptr<app_config> settings, std::shared_ptr<const config_file> file,
                std::shared_ptr<cache> inner)
        : cache_layer(std::move(inner)), settings_(std::move(settings)), file_(std::move(file))
    {
    }

    std::shared_ptr<VpCfg::CConfig> get_config() override
    {
        std::lock_guard<std::mutex> lock(readers_mutex_);
        return read_config();
    }

    bool set_config(const std::shared_ptr<VpCfg::CConfig>& config) override
    {
        std::lock_guard<std::mutex> lock(change_mutex_);
        return store_recorded(config);
    }

    // The change sees the document with the settings' limits, as readers do.
    // Every change holds the change lock throughout, so reading the document
    // and storing the change's one is one step.
    bool update_config(const config_change& change) override
    {
        std::lock_guard<std::mutex> lock(change_mutex_);
        return store_recorded(change([this] { return read_config(); }));
    }

    // The copy takes its limits from the very settings handed out with it.
    settings_and_config get_backup() override
    {
        std::lock_guard<std::mutex> lock(readers_mutex_);
        auto backup = inner_->get_backup();
        backup.settings = settings_->get();
        if (backup.config) {
            take_limits(*backup.config, *backup.settings);
        }
        return backup;
    }

    // The given settings replace the stored ones whole, limits and change
    // time included, so the document's own limits are not copied into the
    // settings first.
    bool restore_backup(const std::shared_ptr<VpCfg::CConfig>& config,
                        const std::shared_ptr<qm4420::Config>& settings) override
    {
        if (!settings) {
            return false;
        }
        std::lock_guard<std::mutex> lock(change_mutex_);
        return store(config, [this, &settings] {
            return change_settings([&settings](qm4420::Config& stored) { stored = *settings; });
        });
    }

private:
    // Puts back the settings a change saved, where no other value was stored
    // since; false when that could not be saved.
    using settings_undo = std::function<bool()>;

    // The service's UUID and the time of the last configuration change, from
    // one copy of the settings.
    void stamp(VpSts::CStatus& status) override
    {
        const auto settings = settings_->get();
        status.GUID = settings->uuid();
        status.ConfigurationTimestamp = settings->xml_cfg_modified();
    }

    // A copy of the document with the settings' limits; the caller holds one
    // of the locks.
    std::shared_ptr<VpCfg::CConfig> read_config()
    {
        auto config = inner_->get_config();
        if (config) {
            take_limits(*config);
        }
        return config;
    }

    // Stores the document with its limits and change time recorded in the
    // settings; the caller holds the change lock.
    bool store_recorded(const std::shared_ptr<VpCfg::CConfig>& config)
    {
        return store(config, [this, &config] { return record_in_settings(*config); });
    }

    // Saves the document's file and the settings that `save_settings` saves,
    // then stores the document; the caller holds the change lock. False, with
    // nothing changed, for a null document and when either file cannot be
    // saved. `save_settings` gives what puts the settings back, or null when
    // they were not saved.
    bool store(const std::shared_ptr<VpCfg::CConfig>& config,
               const std::function<settings_undo()>& save_settings)
    {
        if (!config) {
            return false;
        }
        // The slow part, a large document's text written and synced, holds
        // the change lock only.
        tulvar::FileReplacement replacement = file_->prepare(*config);
        if (!replacement.prepared()) {
            return false;
        }
        std::lock_guard<std::mutex> lock(readers_mutex_);
        const settings_undo undo = save_settings();
        if (!undo) {
            return false;
        }
        if (!config_file::place(replacement)) {
            if (!undo()) {
                Log(TraceLevel::Error) << "Failed to put the settings back after config.xml was not saved";
            }
            return false;
        }
        return inner_->set_config(config);
    }

    // Saves output 0's limits, when it is the image controller's output, and
    // the change time into the settings, as change_settings saves them.
    settings_undo record_in_settings(const VpCfg::CConfig& config) const
    {
        const VpCfg::ImageControllerOutput* output = image_controller_output(config);
        const std::string now = time_of_day();
        return change_settings([output, &now](qm4420::Config& settings) {
            if (output != nullptr) {
                settings.set_min_brightness(truncate_to_unsigned_field(output->Dimming.MinLevel));
                settings.set_max_brightness(truncate_to_unsigned_field(output->Dimming.MaxLevel));
            }
            settings.set_xml_cfg_modified(now);
        });
    }

    // Saves the settings as `change` changes them, in one change of the
    // settings. What puts them back, or null when they could not be saved;
    // they are then as they were. The put-back is one change of the settings
    // too, so nothing comes between what it compares and what it stores: a
    // field that still holds what this change wrote gets its value from
    // before it again, and a value that another client stored meanwhile
    // stays.
    settings_undo change_settings(const std::function<void(qm4420::Config&)>& change) const
    {
        qm4420::Config before;
        qm4420::Config written;
        const bool saved = settings_->update([&](qm4420::Config& settings) {
            before = settings;
            change(settings);
            written = settings;
            return true;
        });
        if (!saved) {
            return nullptr;
        }
        return [this, before, written] {
            return settings_->update([&](qm4420::Config& settings) {
                put_back_unchanged_fields(settings, before, written);
                return true;
            });
        };
    }

    // Gives output 0 the settings' limits when it is the image controller's
    // output; both limits from one reading, so they never come from two
    // different settings.
    void take_limits(VpCfg::CConfig& config) const
    {
        // The settings are read only for a document that takes limits.
        if (image_controller_output(config) != nullptr) {
            take_limits(config, *settings_->get());
        }
    }

    // Gives output 0 these settings' limits when it is the image controller's
    // output.
    static void take_limits(VpCfg::CConfig& config, const qm4420::Config& settings)
    {
        auto* output = dynamic_cast<VpCfg::ImageControllerOutput*>(config.Outputs[0]);
        if (output != nullptr) {
            take_limit(output->Dimming, output->Dimming.MinLevel, settings.min_brightness());
            take_limit(output->Dimming, output->Dimming.MaxLevel, settings.max_brightness());
        }
    }

    // Replaces a limit that differs from the settings' one and marks the
    // dimming element changed.
    static void take_limit(VpCfg::CDimming& dimming, float& limit, std::uint32_t setting)
    {
        const auto value = static_cast<float>(setting);
        if (limit != value) {
            limit = value;
            dimming.ChangeFlags = VpCfg::kAllChanged;
        }
    }

    // Held by a change of the document, or a restore, for the whole change.
    std::mutex change_mutex_;
    // Held by a reader for its copy (with the settings, for a backup), and by
    // a change for its last step. Readers take turns on it: the copies are
    // made one at a time under the store's own lock anyway, and a change
    // never waits behind a stream of readers.
    std::mutex readers_mutex_;
    const std::shared_ptr<app_config> settings_;
    const std::shared_ptr<const config_file> file_;
};

// Whether the document's outputs may be taken from a client: none, or
// output 0 the image controller's output with cluster controllers only and
// brightness levels in order; a refusal is logged.
bool outputs_acceptable(const VpCfg::CConfig& config)
{
    if (config.Outputs.empty()) {
        return true;
    }
    const VpCfg::ImageControllerOutput* output = image_controller_output(config);
    if (output == nullptr) {
        Log(TraceLevel::Warning) << "rejecting PUT of config; all outputs must be image controllers";
        return false;
    }
    for (unsigned i = 0; i < output->DisplayInterfaces.size(); ++i) {
        if (output->DisplayInterfaces[i]->GetType() != VpCfg::ClusterController) {
            Log(TraceLevel::Warning)
                << "rejecting PUT of config; all display interfaces must be cluster controllers";
            return false;
        }
    }
    // Checked here, where documents from clients enter, and not when the
    // stored file is loaded: a file written before keeps loading, and the
    // controller link holds what it sends to the range.
    const VpCfg::CDimming& dimming = output->Dimming;
    if (!dimming_levels_acceptable(dimming.MinLevel, dimming.MaxLevel, dimming.ManualLevel)) {
        Log(TraceLevel::Warning) << "rejecting PUT of config; brightness levels must be 0 to 100, the "
                                    "minimum not above the maximum";
        return false;
    }
    return true;
}

} // namespace

std::string cache::save_config_to_string()
{
    return config_text(get_config());
}

std::string config_text(const std::shared_ptr<VpCfg::CConfig>& config)
{
    std::string text;
    if (config) {
        config->SerializeToString(text);
    }
    return text;
}

bool cache::parse_config_from_string(const std::string& text)
{
    const auto config = parse_config_text(text);
    return config && set_config(config);
}

namespace {

// How much longer output 0's brightness limits are written at their widest
// than as the document holds them.
std::size_t limits_growth(const VpCfg::CConfig& config)
{
    const VpCfg::ImageControllerOutput* output = image_controller_output(config);
    if (output == nullptr) {
        return 0;
    }
    std::size_t growth = 0;
    for (const float limit : {output->Dimming.MinLevel, output->Dimming.MaxLevel}) {
        vpxml::codecs::ValueBuffer written;
        const std::size_t width = std::strlen(vpxml::codecs::Fixed1::Write(limit, written));
        growth += width < sizeof "100.0" - 1 ? sizeof "100.0" - 1 - width : 0;
    }
    return growth;
}

} // namespace

bool stored_form_within_limit(VpCfg::CConfig& config)
{
    std::string text;
    if (config.SerializeToString(text, config_served_limit - limits_growth(config)) == 0) {
        return false;
    }
    if (auto* document = dynamic_cast<cache_document*>(&config)) {
        document->stored_form.swap(text);
    }
    return true;
}

std::shared_ptr<VpCfg::CConfig> parse_config_text(const std::string& text)
{
    auto config = parse_document(text);
    if (!config || !outputs_acceptable(*config)) {
        return nullptr;
    }
    // Checked last, as it writes the whole document.
    if (!stored_form_within_limit(*config)) {
        Log(TraceLevel::Warning) << "rejecting PUT of config; its stored form would be larger than "
                                 << config_document_limit
                                 << " bytes with output 0's brightness limits at 0.0";
        return nullptr;
    }
    return config;
}

std::shared_ptr<cache> buildCache(const std::shared_ptr<app_config>& settings, const std::string& config_path)
{
    const auto file = std::make_shared<const config_file>(config_path);
    std::shared_ptr<cache> layer = std::make_shared<disk_cache>(file);
    layer = std::make_shared<info_cache>(layer);
    return std::make_shared<proto_cache>(settings, file, layer);
}

std::string time_of_day()
{
    const std::time_t now = std::time(nullptr);
    std::tm utc = {};
    gmtime_r(&now, &utc);
    char text[64];
    std::strftime(text, sizeof text, "%FT%T", &utc);
    return std::string(text) + "Z";
}

std::string uptime_text(std::chrono::steady_clock::duration elapsed)
{
    const long long seconds =
        std::max<long long>(0, std::chrono::duration_cast<std::chrono::seconds>(elapsed).count());
    return "P" + std::to_string(seconds / 86400) + "DT" + std::to_string(seconds / 3600 % 24) + "H" +
           std::to_string(seconds / 60 % 60) + "M" + std::to_string(seconds % 60) + "S";
}

std::string firmware_version()
{
    // The compiler's build date: month abbreviation, day padded with a space
    // to two characters, year ("Dec  3 2021").
    return std::string(__DATE__) + "-" + service_version;
}
