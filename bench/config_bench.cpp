// A large configuration (16 outputs of 32 display interfaces with sensors):
// loading, merging and saving it through the document classes, beside
// libxml2 alone parsing and formatting the same text.

#include "config/outputs.h"
#include "libxml2_baseline.h"

#include <benchmark/benchmark.h>

#include <memory>
#include <string>

namespace {

// Sixteen outputs of 32 interfaces each give 512 display interfaces and, with two sensors apiece,
// 1024 sensors in the text.
constexpr unsigned kOutputs = 16;
constexpr unsigned kInterfaces = 32;

// Only output 0 is an image controller output and the other 15 are plain outputs. Within an
// output, interface d gets a temperature sensor numbered 0 at address d + 1 and a light sensor
// numbered 1 at d + 100, so the same addresses recur in every output.
std::string BuildLargeOutputs()
{
    VpCfg::COutputList list;
    for (unsigned o = 0; o < kOutputs; ++o) {
        std::unique_ptr<VpCfg::CVessix6Output> output;
        if (o == 0)
            output = std::make_unique<VpCfg::ImageControllerOutput>();
        else
            output = std::make_unique<VpCfg::CVessix6Output>();
        output->Number = o;
        for (unsigned d = 0; d < kInterfaces; ++d) {
            auto cluster = std::make_unique<VpCfg::ClusterControllerDisplayInterface>();
            auto temperature = std::make_unique<VpCfg::CCANTempSensor>();
            temperature->Number = 0;
            temperature->Address = d + 1;
            temperature->Offset = 0.5f;
            cluster->Sensors.Add(std::move(temperature));
            auto light = std::make_unique<VpCfg::CCANLightLuxSensor>();
            light->Number = 1;
            light->Address = d + 100;
            cluster->Sensors.Add(std::move(light));
            output->DisplayInterfaces.Add(std::move(cluster));
        }
        output->DisplayInterfaces.Enumerate(0);
        list.Add(std::move(output));
    }
    std::string text;
    list.SerializeToString(text);
    return text;
}

const std::string& LargeText()
{
    // Built on the first call only, so neither benchmark's timed loop pays for building the
    // document.
    static const std::string text = BuildLargeOutputs();
    return text;
}

void BM_ConfigLoadMergeSave(benchmark::State& state)
{
    const std::string& text = LargeText();
    VpCfg::COutputList live;
    // Loaded before timing starts, so every pass merges into a document that already holds the
    // same items.
    live.Load(text.data(), static_cast<unsigned>(text.size()));
    for (auto _ : state) {
        // A fresh list each pass, so each pass pays for a whole load; a non-zero return from Load
        // marks the run as failed.
        VpCfg::COutputList loaded;
        if (loaded.Load(text.data(), static_cast<unsigned>(text.size())) != 0)
            state.SkipWithError("load failed");
        live += loaded;
        std::string saved;
        live.SerializeToString(saved);
        benchmark::DoNotOptimize(saved.data());
    }
    // Throughput counts the input text once per iteration, and the bytes counter reports its size.
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(text.size()));
    state.counters["bytes"] = static_cast<double>(text.size());
}
BENCHMARK(BM_ConfigLoadMergeSave)->Unit(benchmark::kMillisecond);

void BM_Libxml2ParseFormat(benchmark::State& state)
{
    const std::string& text = LargeText();
    for (auto _ : state) {
        libxml2_parse_and_format(text);
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(text.size()));
}
BENCHMARK(BM_Libxml2ParseFormat)->Unit(benchmark::kMillisecond);

} // namespace
