// The document cache: every get_config and get_status hands out a copy made
// through the document's XML text, and set_status stores one. Each is
// measured on a display of 7 and of 64 clusters beside libxml2 alone parsing
// and formatting the same text (the budget is twice libxml2's time).
#include "cache.h"
#include "cache_on_disk.h"
#include "libxml2_baseline.h"

#include "config/config_root.h"
#include "status/status.h"

#include <benchmark/benchmark.h>

#include <memory>
#include <string>

namespace {

constexpr unsigned kSensorsPerCluster = 2;

std::shared_ptr<VpCfg::CConfig> display_config(unsigned clusters)
{
    auto config = std::make_shared<VpCfg::CConfig>();
    auto output = std::make_unique<VpCfg::ImageControllerOutput>();
    output->Dimming.MinLevel = 20.0f;
    output->Dimming.MaxLevel = 80.0f;
    for (unsigned i = 0; i < clusters; ++i) {
        auto cluster = std::make_unique<VpCfg::ClusterControllerDisplayInterface>();
        cluster->Number = i;
        cluster->Address = static_cast<std::uint16_t>(i + 1);
        for (unsigned s = 0; s < kSensorsPerCluster; ++s) {
            auto sensor = std::make_unique<VpCfg::CCANTempSensor>();
            sensor->Number = s;
            sensor->Address = i * kSensorsPerCluster + s + 1;
            cluster->Sensors.Add(std::move(sensor));
        }
        output->DisplayInterfaces.Add(std::move(cluster));
    }
    config->Outputs.Add(std::move(output));
    auto light = std::make_unique<VpCfg::CCANLightLuxSensor>();
    light->Address = 3;
    config->Sensors.Add(std::move(light));
    return config;
}

std::shared_ptr<VpSts::CStatus> display_status(unsigned clusters)
{
    auto status = std::make_shared<VpSts::CStatus>();
    auto* light = new VpSts::CCANLightLuxSensor();
    light->ResolvedAddress = 0x42013;
    light->Face = 0;
    light->Revision = 0;
    status->Sensors.Add(light);
    auto* output = new VpSts::ImageControllerOutput();
    for (unsigned i = 0; i < clusters; ++i) {
        auto* cluster = new VpSts::ClusterControllerDisplayInterface();
        cluster->number = i;
        cluster->Address = static_cast<std::uint16_t>(i + 1);
        cluster->PixelFailureCount = i;
        cluster->PixelFailureTimestamp = "2026-12-12T19:00:00Z";
        for (unsigned s = 0; s < kSensorsPerCluster; ++s) {
            auto* sensor = new VpSts::CCANTempSensor();
            sensor->number = s;
            sensor->Connected = true;
            sensor->ResolvedAddress = 0x42100 + i * kSensorsPerCluster + s + 1;
            sensor->Face = 0;
            sensor->Revision = 0;
            sensor->TempC = 31.5f;
            cluster->Sensors.Add(sensor);
        }
        output->DisplayInterfaces.Add(cluster);
    }
    status->Outputs.Add(output);
    return status;
}

// A cache over files in a directory of its own, holding the documents of a
// display of the given size.
class Display : public CacheOnDisk
{
public:
    explicit Display(unsigned clusters) : CacheOnDisk("cache_bench")
    {
        documents->set_config(display_config(clusters));
        status = display_status(clusters);
        documents->set_status(status);
        config_text = documents->save_config_to_string();
        status_text = status->ToString();
    }

    static Display& of(unsigned clusters) { return kept_for<Display>(clusters); }

    std::shared_ptr<VpSts::CStatus> status;
    std::string config_text;
    std::string status_text;
};

// What one iteration does.
enum class Step
{
    get_config,     // a configuration copy, with the settings' limits
    config_libxml2, // libxml2 parsing and formatting the configuration text
    get_status,     // a status copy, with the stamps of every layer
    set_status,     // storing a copy of the loop's status
    status_libxml2, // libxml2 parsing and formatting the status text
};

void BM_Cache(benchmark::State& state, Step step)
{
    Display& display = Display::of(static_cast<unsigned>(state.range(0)));
    const bool of_config = step == Step::get_config || step == Step::config_libxml2;
    const std::string& text = of_config ? display.config_text : display.status_text;
    for (auto _ : state) {
        switch (step) {
        case Step::get_config:
            benchmark::DoNotOptimize(display.documents->get_config());
            break;
        case Step::get_status:
            benchmark::DoNotOptimize(display.documents->get_status());
            break;
        case Step::set_status:
            benchmark::DoNotOptimize(display.documents->set_status(display.status));
            break;
        case Step::config_libxml2:
        case Step::status_libxml2:
            libxml2_parse_and_format(text);
            break;
        }
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(text.size()));
}

BENCHMARK_CAPTURE(BM_Cache, get_config, Step::get_config)->Arg(7)->Arg(64)->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(BM_Cache, config_libxml2, Step::config_libxml2)
    ->Arg(7)
    ->Arg(64)
    ->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(BM_Cache, get_status, Step::get_status)->Arg(7)->Arg(64)->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(BM_Cache, set_status, Step::set_status)->Arg(7)->Arg(64)->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(BM_Cache, status_libxml2, Step::status_libxml2)
    ->Arg(7)
    ->Arg(64)
    ->Unit(benchmark::kMicrosecond);

} // namespace
