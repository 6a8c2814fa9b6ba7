// Documents as large as a request body may be (16 MiB): a configuration
// whose root holds 10 000, 40 000 or 150 000 sensors, and a status document
// with as many compositors. Every step below should cost in proportion to
// the document: at 150 000 sensors at most 20 times what 10 000 cost.
//   put:      the body of a configuration PUT read into a new document
//   get:      a configuration GET, the cache's copy written as text
//   reload:   the same text read again into the live document (every item
//             is found by its number and kind and merged in place)
//   libxml2:  libxml2 alone parsing and formatting the same text
//   status:   a status copy whose compositors are kept by number
#include "cache.h"
#include "cache_on_disk.h"
#include "libxml2_baseline.h"

#include "config/config_root.h"
#include "settings/app_config.h"
#include "status/status.h"

#include <benchmark/benchmark.h>

#include <memory>
#include <sstream>
#include <string>

namespace {

// A configuration whose root sensor list holds `sensors` temperature sensors,
// numbered from 1000 as a tool that appends them would.
std::string sensors_config_text(unsigned sensors)
{
    VpCfg::CConfig config;
    for (unsigned n = 0; n < sensors; ++n) {
        auto sensor = std::make_unique<VpCfg::CCANTempSensor>();
        sensor->Number = 1000 + n;
        sensor->Address = 100;
        config.Sensors.Add(std::move(sensor));
    }
    std::string text;
    config.SerializeToString(text);
    return text;
}

// A cache over a directory of its own holding that configuration.
class Store : public CacheOnDisk
{
public:
    explicit Store(unsigned sensors) : CacheOnDisk("large_document_bench"), text(sensors_config_text(sensors))
    {
        documents->set_config(parse_config_text(text));
    }

    static Store& of(unsigned sensors) { return kept_for_size<Store>(sensors); }

    std::string text;
};

enum class Step
{
    put,
    get,
    reload,
    libxml2,
};

void BM_LargeConfig(benchmark::State& state, Step step)
{
    Store& store = Store::of(static_cast<unsigned>(state.range(0)));
    const std::string& text = store.text;
    VpCfg::CConfig live;
    if (step == Step::reload && live.Load(text.data(), static_cast<unsigned>(text.size())) != 0) {
        state.SkipWithError("load failed");
    }
    for (auto _ : state) {
        switch (step) {
        case Step::put:
            benchmark::DoNotOptimize(parse_config_text(text));
            break;
        case Step::get:
            benchmark::DoNotOptimize(store.documents->save_config_to_string());
            break;
        case Step::reload:
            benchmark::DoNotOptimize(live.Load(text.data(), static_cast<unsigned>(text.size())));
            break;
        case Step::libxml2:
            libxml2_parse_and_format(text);
            break;
        }
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(text.size()));
    state.counters["bytes"] = static_cast<double>(text.size());
}

void sensor_counts(benchmark::internal::Benchmark* benchmark)
{
    benchmark->Arg(10000)->Arg(40000)->Arg(150000)->Unit(benchmark::kMillisecond)->Iterations(3);
}

BENCHMARK_CAPTURE(BM_LargeConfig, put, Step::put)->Apply(sensor_counts);
BENCHMARK_CAPTURE(BM_LargeConfig, get, Step::get)->Apply(sensor_counts);
BENCHMARK_CAPTURE(BM_LargeConfig, reload, Step::reload)->Apply(sensor_counts);
BENCHMARK_CAPTURE(BM_LargeConfig, libxml2, Step::libxml2)->Apply(sensor_counts);

// The text of a status document with that many compositors.
std::string compositors_status_text(unsigned compositors)
{
    VpSts::CStatus status;
    for (unsigned n = 0; n < compositors; ++n) {
        auto* compositor = new VpSts::CCompositor();
        compositor->number = n;
        status.Compositors.Add(compositor);
    }
    return status.ToString();
}

void BM_LargeStatusCopy(benchmark::State& state)
{
    const std::string text = compositors_status_text(static_cast<unsigned>(state.range(0)));
    for (auto _ : state) {
        VpSts::CStatus copy;
        benchmark::DoNotOptimize(copy.Load(text.data(), static_cast<std::uint32_t>(text.size())));
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(text.size()));
    state.counters["bytes"] = static_cast<double>(text.size());
}
BENCHMARK(BM_LargeStatusCopy)->Apply(sensor_counts);

} // namespace
