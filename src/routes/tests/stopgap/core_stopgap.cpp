// Temporary stand-in for the service core's text helpers and document cache
// until the real ones are merged; the route tests use the same factory.
#include "cache.h"
#include "text_helpers.h"

#include "config/config_root.h"
#include "config/outputs.h"
#include "status/status.h"

#include <mutex>
#include <sstream>

// Everything after the last dot; with no dot, npos + 1 wraps to 0 and the whole name comes back,
// so "config" gives "config" and "a.b.json" gives "json".
std::string extension(std::string name)
{
    return name.substr(name.rfind('.') + 1);
}

// `length` is how many bytes of `suffix` are compared, so it must not exceed the suffix; the size
// check first keeps the compare from starting before the text, e.g. ("x.json", ".json", 5) is
// true.
bool EndsWith(const std::string& text, const char* suffix, size_t length)
{
    return text.size() >= length && text.compare(text.size() - length, length, suffix, length) == 0;
}

namespace {

// A cache kept in memory and tied to the settings store: it overlays the settings' brightness
// limits on each config it returns, and it writes the limits and a change time back into the
// settings on each config set.
class memory_cache : public cache
{
public:
    explicit memory_cache(std::shared_ptr<app_config> settings) : settings_(std::move(settings)) {}

    // Hands out a fresh copy made by serializing and reloading, so callers never change the stored
    // document; output 0's limits then come from the settings, not from the stored XML.
    std::shared_ptr<VpCfg::CConfig> get_config() override
    {
        std::lock_guard<std::mutex> lock(mutex_);
        if (!config_) {
            return nullptr;
        }
        std::string text;
        config_->SerializeToString(text);
        auto copy = std::make_shared<VpCfg::CConfig>();
        copy->Load(text.data(), static_cast<unsigned>(text.size()));
        if (auto* output = dynamic_cast<VpCfg::ImageControllerOutput*>(copy->Outputs[0])) {
            const auto settings = settings_->get();
            // This overlay is why a document stored with limits of 0.0 is served longer once the
            // settings hold 100.
            output->Dimming.MinLevel = static_cast<float>(settings->min_brightness());
            output->Dimming.MaxLevel = static_cast<float>(settings->max_brightness());
        }
        return copy;
    }
    std::shared_ptr<VpSts::CStatus> get_status() override
    {
        std::lock_guard<std::mutex> lock(mutex_);
        if (!status_) {
            return nullptr;
        }
        auto copy = std::make_shared<VpSts::CStatus>();
        const std::string text = status_->ToString();
        copy->Load(text.data(), static_cast<uint32_t>(text.size()));
        return copy;
    }
    bool set_config(const std::shared_ptr<VpCfg::CConfig>& config) override
    {
        {
            std::lock_guard<std::mutex> lock(mutex_);
            config_ = config;
        }
        // The config is already stored before this check, so a config whose first output is
        // another kind stays stored, and false is returned with the settings untouched.
        auto* output = dynamic_cast<VpCfg::ImageControllerOutput*>(config->Outputs[0]);
        if (output == nullptr) {
            return false;
        }
        auto settings = settings_->get();
        // The float is truncated toward zero through long long before narrowing, so 95.2 becomes
        // 95 and 10.9 becomes 10.
        settings->set_min_brightness(static_cast<uint32_t>(static_cast<long long>(output->Dimming.MinLevel)));
        settings->set_max_brightness(static_cast<uint32_t>(static_cast<long long>(output->Dimming.MaxLevel)));
        // Each config change stamps the settings with time_of_day(), so xml_cfg_modified is never
        // empty after a successful set.
        settings->set_xml_cfg_modified(time_of_day());
        // The result is the settings store's own, so a failed settings save makes the whole
        // set_config return false.
        return settings_->set(settings);
    }
    bool set_status(const std::shared_ptr<VpSts::CStatus>& status) override
    {
        // A reloaded copy is stored, so a caller that changes its own status afterwards does not
        // alter the cache.
        auto copy = std::make_shared<VpSts::CStatus>();
        const std::string text = status->ToString();
        copy->Load(text.data(), static_cast<uint32_t>(text.size()));
        std::lock_guard<std::mutex> lock(mutex_);
        status_ = copy;
        return true;
    }

private:
    std::mutex mutex_;
    std::shared_ptr<app_config> settings_;
    std::shared_ptr<VpCfg::CConfig> config_;
    std::shared_ptr<VpSts::CStatus> status_;
};

} // namespace

std::string cache::save_config_to_string()
{
    const auto config = get_config();
    std::string text;
    if (config) {
        config->SerializeToString(text);
    }
    return text;
}

bool cache::parse_config_from_string(const std::string& text)
{
    auto config = std::make_shared<VpCfg::CConfig>();
    // A nonzero result from Load is a parse failure and nothing is stored.
    if (config->Load(text.data(), static_cast<unsigned>(text.size())) != 0) {
        return false;
    }
    // A document with no outputs is passed straight to set_config without the checks below.
    if (config->Outputs.size() == 0) {
        return set_config(config);
    }
    auto* output = dynamic_cast<VpCfg::ImageControllerOutput*>(config->Outputs[0]);
    if (output == nullptr) {
        return false;
    }
    for (unsigned i = 0; i < output->DisplayInterfaces.size(); ++i) {
        if (output->DisplayInterfaces[i]->GetType() != 2) {
            return false;
        }
    }
    return set_config(config);
}

std::shared_ptr<cache> buildCache(const std::shared_ptr<app_config>& settings, const std::string&)
{
    return std::make_shared<memory_cache>(settings);
}

// A fixed string, so settings written by set_config compare equal from one run to the next.
std::string time_of_day()
{
    return "2026-12-12T00:00:00Z";
}
